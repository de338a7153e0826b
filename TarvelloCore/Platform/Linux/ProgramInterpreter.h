#pragma once
// The interpreter a program names: a script's "#!" line names one, a dynamically linked ELF
// program names its loader. When the one named is missing, the kernel refuses to start the
// program with "No such file or directory", as if the program itself were missing; this finds
// the interpreter meant, so the refusal can name it.

#include <optional>
#include <string>

namespace tarvello::ProgramInterpreter {

// The interpreter named at the start of the file `program`: the first word of a "#!" line, or
// the loader of an ELF program. Nothing when it names none or cannot be read.
std::optional<std::string> named(const std::string& program);

// The interpreter that keeps `program` from starting because it is not there, followed through
// interpreters that are themselves scripts as the kernel follows them. Relative names count
// from `workingFolder` (the child's), where one is given. Nothing when every interpreter named
// is there, or none is named.
std::optional<std::string> missing(const std::string& program, const std::string& workingFolder = {});

} // namespace tarvello::ProgramInterpreter
