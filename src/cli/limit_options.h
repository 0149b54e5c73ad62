#pragma once
// log's limits: --limit 'DCV<11.5' (any number of them), --delay TIME,
// --silence TIME, read and checked before the run starts, then laid over
// section Limits of the settings file.

#include <chrono>
#include <optional>
#include <string>

#include "cli/args.h"
#include "limits/limit_settings.h"

namespace ql::cli {

struct LimitOptions {
  // The command line's bounds; when any is given they replace the section's
  // low and high limits.
  std::optional<limits::LimitSettings> bounds;
  std::optional<std::chrono::milliseconds> delay;    // of every limit in force
  std::optional<std::chrono::milliseconds> silence;  // switches the silence alarm on
};

// Declares the options on `args` before it parses.
void DeclareLimitOptions(Args& args);

// Reads the options; returns an empty text when they are sound, else the
// problem for a usage error.
std::string ReadLimitOptions(const Args& args, LimitOptions& options);

// `section` (section Limits as read) with the options over it.
limits::LimitSettings LimitsInForce(const limits::LimitSettings& section,
                                    const LimitOptions& options);

}  // namespace ql::cli
