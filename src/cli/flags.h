// Flags of the command line: typed values bound to caller variables, grouped in flag sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/value.h"

namespace cli {

// The typed value behind one flag. Each implementation writes through to a caller's variable.
class FlagValue {
 public:
  virtual ~FlagValue() = default;
  // The type name the flag set reports: "string", "int", "bool" or "stringSlice".
  virtual std::string_view Type() const = 0;
  // Parses |text| into the bound variable. Fails with the type's own error text (for example
  // `strconv.ParseInt: parsing "x": invalid syntax`) and leaves the variable as it was.
  virtual base::Error Set(std::string_view text) = 0;
  // The current value as a tree value: a string, an int, a bool or a list of strings.
  virtual base::Value Get() const = 0;
};

// One flag: its names, texts and value. Owned by a FlagSet; pointers stay valid for its life.
struct Flag {
  std::string name;              // long name, used as --name
  std::string shorthand;         // "" or one character, used as -x
  std::string usage;             // help text
  std::string def_value;         // default as text: "", "0", "false", "[]", "100", ...
  std::string no_opt_def_value;  // value taken when given without one ("true" for bool), or ""
  bool hidden = false;           // left out of help and generated documents
  std::vector<std::string> completions;  // fixed values that shell completion offers, if any
  bool path_value = false;               // the value names a file: completion offers file names
  bool changed = false;                  // set on the command line
  std::unique_ptr<FlagValue> value;

  // Sets the value from |text| and marks the flag changed. On a rejected value fails with
  // "invalid argument %q for %q flag: %v" (the flag named "-x, --name" or "--name").
  base::Error Set(std::string_view text);
};

// An ordered set of flags with unique long names and shorthands. Not thread-safe.
class FlagSet {
 public:
  FlagSet() = default;
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  // Registrations bind the flag to |*p|, store |def| in it and return the new flag. |shorthand|
  // is "" or one character. A name or shorthand already in the set is a programming error (abort).
  Flag* StringVar(std::string* p, std::string name, std::string shorthand, std::string def,
                  std::string usage);
  Flag* IntVar(int64_t* p, std::string name, std::string shorthand, int64_t def, std::string usage);
  Flag* BoolVar(bool* p, std::string name, std::string shorthand, bool def, std::string usage);
  Flag* StringSliceVar(std::vector<std::string>* p, std::string name, std::string shorthand,
                       std::vector<std::string> def, std::string usage);

  // A string flag whose value the set itself holds; read it back with flag->value->Get().
  Flag* String(std::string name, std::string shorthand, std::string def, std::string usage);

  // The flag with long name |name|, or nullptr.
  Flag* Lookup(std::string_view name) const;
  // The flag with one-character shorthand |c|, or nullptr.
  Flag* ShorthandLookup(char c) const;
  // True when the flag |name| exists and was set on the command line.
  bool Changed(std::string_view name) const;

  // Flags in registration order.
  const std::vector<std::unique_ptr<Flag>>& flags() const { return flags_; }
  // Flags sorted by long name (byte order), as listings show them.
  std::vector<Flag*> Sorted() const;
  // True when at least one flag is not hidden.
  bool HasVisible() const;
  bool empty() const { return flags_.empty(); }

 private:
  Flag* Add(std::unique_ptr<FlagValue> v, std::string name, std::string shorthand,
            std::string usage);
  std::vector<std::unique_ptr<Flag>> flags_;
  std::vector<std::unique_ptr<std::string>> owned_strings_;
};

// How the parser finds a flag: by long name and by shorthand; nullptr when unknown.
struct FlagResolver {
  std::function<Flag*(std::string_view)> by_name;
  std::function<Flag*(char)> by_shorthand;
};

// Parses |args| (flags interspersed with positional words; "--" ends the flags) against the
// flags that |resolver| finds, setting each flag given. Returns the positional words in order,
// or the first error ("unknown flag: --x", "flag needs an argument: ...", "bad flag syntax: ...",
// "invalid argument ...").
base::Error ParseFlags(const std::vector<std::string>& args, const FlagResolver& resolver,
                       std::vector<std::string>* positionals);

}  // namespace cli
