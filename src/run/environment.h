// The environment that a program is started with.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct environment {
    std::vector<std::string> entries; // each NAME=value
};

void environment_init_from_host(environment& variables);
std::span<const std::string> environment_vector(const environment& variables);
std::optional<std::string_view> get_in_environ(const environment& variables, std::string_view name);
void environment_set(environment& variables, std::string_view name, std::string_view value);
void environment_unset(environment& variables, std::string_view name);

} // namespace kiv
