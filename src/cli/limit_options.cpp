/*
 * Declares and reads log's limit options, then lays them over section Limits. ReadLimitOptions
 * runs after args has parsed and fills a LimitOptions, stopping at the first bad option with its
 * problem text. LimitsInForce later combines that with the section as read.
 */
#include "cli/limit_options.h"

#include "limits/limit_text.h"

namespace ql::cli {

void DeclareLimitOptions(Args& args) {
  args.Repeated("--limit");
  args.Value("--delay");
  args.Value("--silence");
}

std::string ReadLimitOptions(const Args& args, LimitOptions& options) {
  for (const std::string& text : args.All("--limit")) {
    const StatusOr<limits::LimitBound> bound = limits::ParseLimitBound(text);
    if (!bound.ok()) return "--limit: " + bound.status().reason();
    // The bounds are made at the first --limit, so without any the section's bounds stand. Each
    // further --limit is set into the same settings, where SetLimitBound may refuse it.
    if (!options.bounds) options.bounds.emplace();
    if (const Status set = limits::SetLimitBound(*options.bounds, *bound); !set.ok())
      return "--limit: " + set.reason();
  }
  if (const auto text = args.Get("--delay")) {
    const StatusOr<std::chrono::milliseconds> delay = limits::ParseDuration(*text);
    if (!delay.ok()) return "--delay: " + delay.status().reason();
    options.delay = *delay;
  }
  if (const auto text = args.Get("--silence")) {
    const StatusOr<std::chrono::milliseconds> silence = limits::ParseDuration(*text);
    if (!silence.ok()) return "--silence: " + silence.status().reason();
    // A zero silence is refused here, while a zero delay is let through.
    if (silence->count() == 0) return "--silence must be a time above 0";
    options.silence = *silence;
  }
  return {};
}

limits::LimitSettings LimitsInForce(const limits::LimitSettings& section,
                                    const LimitOptions& options) {
  limits::LimitSettings settings = section;
  for (std::size_t q = 0; q < limits::kQuantityCount; ++q) {
    limits::QuantityLimits& limits = settings.quantities[q];
    // Every quantity's low and high are replaced, and those no --limit named take what freshly
    // made settings hold.
    if (options.bounds) {
      limits.low = options.bounds->quantities[q].low;
      limits.high = options.bounds->quantities[q].high;
    }
    // The delay goes only to quantities that still have a limit after the overlay.
    if (options.delay && limits.Any()) limits.delay = *options.delay;
  }
  if (options.silence) {
    settings.silence = options.silence;
    // The option also switches the silence alarm on, whatever the section said.
    settings.silence_alarm = true;
  }
  return settings;
}

}  // namespace ql::cli
