#!/usr/bin/env python3
"""An engine-only program that uses every function the engine's installed headers declare (public
and protected) and do not define links against the engine library alone: the engine declares
nothing it leaves for another library to define.

Usage: engine_links_alone.py PREFIX WORK_DIR

clang lists the declarations (its JSON syntax tree gives each one's mangled name); a C file then
takes the address of each, and c++ links it with -lnimbrel_engine only, so that a missing
definition is a link error naming the function.
"""
import json
import pathlib
import subprocess
import sys

prefix = pathlib.Path(sys.argv[1])
work = pathlib.Path(sys.argv[2])
work.mkdir(parents=True, exist_ok=True)
include = prefix / "include"
headers = sorted((include / "nimbrel" / "engine").rglob("*.h"))
if not headers:
    sys.exit("engine_links_alone: no engine headers installed")

unit = work / "all_engine_headers.cpp"
unit.write_text("".join(f"#include <{h.relative_to(include)}>\n" for h in headers))
tree = subprocess.run(
    ["clang++", "-std=c++20", "-fsyntax-only", "-I", str(include), "-Xclang", "-ast-dump=json",
     "-Xclang", "-ast-dump-filter=nimbrel", str(unit)],
    check=True, capture_output=True, text=True).stdout

FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
             "CXXConversionDecl"}


def needs_definition(node):
    """A function the header declares without defining, so that some library must define it."""
    if node.get("isImplicit") or node.get("inline") or node.get("pure"):
        return False
    if node.get("explicitlyDeleted") or node.get("explicitlyDefaulted"):
        return False
    return not any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))


def walk(node, found, in_template, private):
    """Private members are left out: no program calls them, and a library may define them
    inline in its own files."""
    kind = node.get("kind")
    if kind in ("FunctionTemplateDecl", "ClassTemplateDecl"):
        in_template = True
    if kind in FUNCTIONS and not in_template and not private and needs_definition(node):
        name = node.get("mangledName", "")
        # Public names only: nimbrel::detail is no part of what a user calls.
        if name.startswith(("_ZN7nimbrel", "_ZNK7nimbrel")) and "7nimbrel6detail" not in name:
            found.add(name)
    if kind == "CXXRecordDecl":
        # Members take the access of the last specifier before them.
        access = "private" if node.get("tagUsed") == "class" else "public"
        for child in node.get("inner", []) or []:
            if child.get("kind") == "AccessSpecDecl":
                access = child.get("access", access)
                continue
            walk(child, found, in_template, private or access == "private")
        return
    for child in node.get("inner", []) or []:
        walk(child, found, in_template, private)


# With a filter, clang prints one tree per matching declaration, one after the other.
declared = set()
decoder = json.JSONDecoder()
text = tree
position = 0
while True:
    while position < len(text) and text[position] not in "{":
        position += 1
    if position >= len(text):
        break
    node, position = decoder.raw_decode(text, position)
    walk(node, declared, False, False)
if len(declared) < 20:
    sys.exit(f"engine_links_alone: only {len(declared)} functions found: the listing failed")

program = work / "uses_every_engine_function.c"
names = sorted(declared)
program.write_text(
    "".join(f"extern char {name}[];\n" for name in names) +
    "void* const used[] = {\n" + "".join(f"    {name},\n" for name in names) + "};\n" +
    "int main(void) { return used[0] == 0; }\n")
subprocess.run(["cc", "-c", str(program), "-o", str(work / "uses.o")], check=True)
link = subprocess.run(
    ["c++", str(work / "uses.o"), "-o", str(work / "uses_every_engine_function"),
     "-L", str(prefix / "lib"), "-lnimbrel_engine"], capture_output=True, text=True)
if link.returncode != 0:
    sys.stderr.write(link.stderr)
    sys.exit("engine_links_alone: the engine declares functions it does not define")
subprocess.run([str(work / "uses_every_engine_function")], check=True)
print(f"{len(names)} declared functions, all defined by the engine")
