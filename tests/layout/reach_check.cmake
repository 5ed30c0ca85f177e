# Compiles "#include <HEADER>" with the include folders INCLUDES (|-separated) and checks the
# outcome: EXPECT compiles, or EXPECT fails because HEADER itself was not found (a failure for
# any other reason proves nothing and fails the test).
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include <${HEADER}>\n")
string(REPLACE "|" ";" folders "${INCLUDES}")
set(flags)
foreach(folder ${folders})
    list(APPEND flags -I${folder})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${flags} ${WORK}/probe.cpp
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT STREQUAL "compiles")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "<${HEADER}> did not compile:\n${output}")
    endif()
elseif(status EQUAL 0)
    message(FATAL_ERROR "<${HEADER}> compiled, but must be out of reach")
else()
    string(REGEX REPLACE "([.+])" "\\\\\\1" quoted "${HEADER}")
    if(NOT output MATCHES "${quoted}['\": ]+(No such file or directory|file not found)")
        message(FATAL_ERROR "<${HEADER}> failed for another reason than being out of reach:\n${output}")
    endif()
endif()
