/*
 * Reads one typed value out of a command's JSON arguments, or answers an error text. Each reader
 * first finds the key through a shared lookup, which rejects arguments that are neither an object
 * nor null, and then checks the JSON type before extracting. The lookup answers JSON null for an
 * absent key and an explicit null alike, so the required readers also ask whether the key is
 * present, while the optional reader takes both as no value.
 */
#include "shell/command_args.hpp"

namespace rurored::shell {

namespace {

// The names carry their article so that they fit into the error sentences, as in "expected a
// string, got a number".
std::string_view type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      return "not JSON";
  }
  return "not JSON";
}

std::string wrong_type(std::string_view want, const nlohmann::json& got) {
  return "expected " + std::string(want) + ", got " + std::string(type_name(got));
}

// The value of `key`: null when absent. Only an object (or nothing at all) holds arguments.
std::expected<const nlohmann::json*, std::string> member(const nlohmann::json& args,
                                                         std::string_view command,
                                                         std::string_view key) {
  // Static, so the pointer answered for an absent key stays valid after the return; a found value
  // is pointed to inside `args`, which must outlive the result.
  static const nlohmann::json absent;
  if (args.is_null()) return &absent;
  if (!args.is_object()) {
    return std::unexpected(argument_error(
        command, key, "the arguments are " + std::string(type_name(args)) + ", not an object"));
  }
  auto it = args.find(key);
  if (it == args.end()) return &absent;
  return &*it;
}

bool has_key(const nlohmann::json& args, std::string_view key) {
  return args.is_object() && args.contains(key);
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view problem) {
  return "invalid argument `" + std::string(key) + "` of command `" + std::string(command) +
         "`: " + std::string(problem);
}

std::expected<bool, std::string> bool_arg(const nlohmann::json& args, std::string_view command,
                                          std::string_view key) {
  auto value = member(args, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // An explicit null passes this test and fails the next one as "got null"; without it an absent
  // key would be reported the same way.
  if (!has_key(args, key)) return std::unexpected(argument_error(command, key, "missing"));
  if (!(*value)->is_boolean()) {
    return std::unexpected(argument_error(command, key, wrong_type("a boolean", **value)));
  }
  return (*value)->get<bool>();
}

std::expected<std::string, std::string> text_arg(const nlohmann::json& args,
                                                 std::string_view command, std::string_view key) {
  auto value = member(args, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // An empty string counts as present and is answered as it is.
  if (!has_key(args, key)) return std::unexpected(argument_error(command, key, "missing"));
  if (!(*value)->is_string()) {
    return std::unexpected(argument_error(command, key, wrong_type("a string", **value)));
  }
  return (*value)->get<std::string>();
}

std::expected<std::optional<bool>, std::string> optional_bool_arg(const nlohmann::json& args,
                                                                  std::string_view command,
                                                                  std::string_view key) {
  auto value = member(args, command, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Absent keys and null arguments arrive as JSON null too, so this one test covers all three
  // cases.
  if ((*value)->is_null()) return std::optional<bool>{};
  if (!(*value)->is_boolean()) {
    return std::unexpected(argument_error(command, key, wrong_type("a boolean or null", **value)));
  }
  return std::optional<bool>((*value)->get<bool>());
}

}  // namespace rurored::shell
