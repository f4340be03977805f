/*
 * Turns an identifier into the guard's bus name and that into its path: "a.b-c" ends as
 * "/a/b_c/SingleInstance".
 */
#include "shell/bus_names.hpp"

namespace rurored::shell {

std::string single_instance_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view name) {
  std::string path = "/";
  for (char c : name) path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
  return path;
}

}  // namespace rurored::shell
