// docs/effect-files.md is the users' reference: every type and every key of the loader's table,
// nested keys included, must be in it, written as code (`name`).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <nimbrel/effects/detail/effect_types.h>

namespace nimbrel {
namespace {

std::string ReadDocument() {
    std::ifstream file(std::string(NIMBREL_SOURCE_DIR) + "/docs/effect-files.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `name`, as the document writes code.
std::string Code(std::string_view name) {
    std::string code(1, '`');
    code.append(name);
    code.push_back('`');
    return code;
}

void ExpectKeysDocumented(const std::string& document, const std::vector<KeySpec>& keys,
                          const std::string& where) {
    for (const KeySpec& key : keys) {
        EXPECT_NE(document.find(Code(key.name)), std::string::npos)
            << where << ": key `" << key.name << "` is not in docs/effect-files.md";
        if (key.fields != nullptr) {
            ExpectKeysDocumented(document, *key.fields, where + "/" + std::string(key.name));
        }
    }
}

TEST(EffectDocs, NameEveryTypeAndKeyOfTheLoader) {
    const std::string document = ReadDocument();
    ASSERT_FALSE(document.empty());
    for (const auto* types : {&WarpTypes(), &EmitterTypes()}) {
        for (const ObjectTypeSpec& type : *types) {
            EXPECT_NE(document.find(Code(type.name)), std::string::npos)
                << "type `" << type.name << "` is not in docs/effect-files.md";
            ExpectKeysDocumented(document, type.keys, std::string(type.name));
        }
    }
}

}  // namespace
}  // namespace nimbrel
