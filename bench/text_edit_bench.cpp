// The edit that brings the page from one snapshot text of 10,000 peers to the next, where a
// hundredth of the peers went offline or came back (what each change of the daemon's state costs
// beside the refresh while the window is shown), beside writing that text once from the snapshot:
// working out the edit as the stream does should take at most as long as the writing.
#include "bench_support.hpp"

#include "app/daemon/build_snapshot.hpp"
#include "app/daemon/snapshot.hpp"
#include "localapi/types/decode.hpp"
#include "shell/text_edit.hpp"

namespace rurored {
namespace {

daemon::Snapshot snapshot_with(const nlohmann::json& status_json) {
  auto status = localapi::types::decode<localapi::types::Status>(status_json.dump());
  if (!status) std::abort();
  return daemon::build_snapshot("/run/vevodivo/derudarid.sock", std::move(*status), std::nullopt,
                                false, std::nullopt, std::nullopt, {1'800'000'000, 0});
}

// The texts before and after the change.
struct Texts {
  daemon::Snapshot snapshot;
  std::shared_ptr<const std::string> before;
  std::shared_ptr<const std::string> after;
};

const Texts& texts() {
  static const Texts made = [] {
    auto status = bench_support::status_with_peers(10'000);
    Texts out{.snapshot = snapshot_with(status), .before = nullptr, .after = nullptr};
    out.before = std::make_shared<const std::string>(daemon::to_json_text(out.snapshot));
    int n = 0;
    for (auto& [key, peer] : status["Peer"].items()) {
      if (n++ % 100 == 0) peer["Online"] = !peer["Online"].get<bool>();
    }
    out.after = std::make_shared<const std::string>(daemon::to_json_text(snapshot_with(status)));
    return out;
  }();
  return made;
}

void WriteSnapshot(benchmark::State& state) {
  for (auto _ : state) {
    auto text = daemon::to_json_text(texts().snapshot);
    benchmark::DoNotOptimize(text);
  }
}

void EditBetween(benchmark::State& state) {
  for (auto _ : state) {
    auto edit = shell::edit_between(texts().before, *texts().after);
    if (!edit) state.SkipWithError("no edit");
    benchmark::DoNotOptimize(edit);
  }
}

// The stream as the engine's shell drives it: each text is given once, its edit from the one
// before worked out as it comes.
void EditsInTurn(benchmark::State& state) {
  shell::TextEdits edits;
  (void)edits.next(texts().before);
  bool flip = false;
  for (auto _ : state) {
    auto edit = edits.next((flip = !flip) ? texts().after : texts().before);
    if (!edit) state.SkipWithError("no edit");
    benchmark::DoNotOptimize(edit);
  }
}

BENCHMARK(WriteSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditBetween)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EditsInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace rurored

int main(int argc, char** argv) {
  return rurored::bench_support::run_with_ratios(
      argc, argv,
      {{"EditBetween/real_time", "WriteSnapshot/real_time"},
       {"EditsInTurn/real_time", "WriteSnapshot/real_time"}});
}
