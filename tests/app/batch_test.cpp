// Batches as a farm user meets them: items equal to single renders of the same document, bands joined
// into the same bytes, reruns that render only what is not done, failures named, bad batch files refused.

#include "app_test_support.h"

#include <program_launcher.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using apptest::readFile;
using apptest::TempFolder;
using apptest::writeFile;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// Stars everywhere on the sphere over a gradient: every row of an image differs from its neighbours.
const char* const SKY = R"({
  "sky_sphere": true,
  "background_gradient": [{"position": 0, "color": [0.02, 0.03, 0.1]}, {"position": 1, "color": [0.4, 0.2, 0.5]}],
  "layers": [{"density": 3.0, "scale": 2.0, "glow": 0.5}, {"density": 1.0, "scale": 0.7}]
})";

// The global option goes in front of the subcommand, and the program runs in the test's own
// folder, so relative names such as b.json and sky_0.png are found and written there.
apptest::RunResult run(const std::vector<std::string>& args, const TempFolder& folder) {
    std::vector<std::string> all{"--plugins", apptest::pluginFolder().string()};
    all.insert(all.end(), args.begin(), args.end());
    return apptest::runProgram(all, folder.path());
}

// `extra` is spliced in straight after the band count, so it must be empty or begin with a comma,
// as ",\n  \"seeds\": [7, 8]" does. The output name may hold {image} or {seed}, which the program
// fills in.
std::string batchText(const std::string& output, int width, int height, int bands,
                      const std::string& extra = "") {
    return "{\n  \"document\": \"sky.json\",\n  \"output\": \"" + output +
           "\",\n  \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
           ", \"samples\": 4,\n  \"bands\": " + std::to_string(bands) + extra + "\n}\n";
}

// The image a single render of the document, reseeded and set as given, writes.
std::string singleRender(const TempFolder& folder, const std::string& output, int width, int height,
                         std::uint64_t seed, const std::string& assignment) {
    // A second call in the same folder must start from the untouched document, not from the copy
    // that the first call reseeded and changed, so the copy overwrites.
    fs::copy_file(folder / "sky.json", folder / "single.json", fs::copy_options::overwrite_existing);
    std::vector<std::string> set{"set", "single.json", "--reseed", std::to_string(seed)};
    if (!assignment.empty())
        set.push_back(assignment);
    // EXPECT rather than ASSERT: gtest's fatal assertions return without a value, which does not
    // compile in a function returning a string.
    EXPECT_EQ(run(set, folder).status, 0);
    // No --samples is passed, while batchText asks for 4, so comparing bytes with a batch image
    // also relies on the program's default giving the same image as 4 samples.
    const auto rendered = run({"render", "single.json", "-o", output, "--width", std::to_string(width),
                               "--height", std::to_string(height), "-q"},
                              folder);
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    return readFile(folder / output);
}

// The width is the same for all cases; only the format, the rows and their split vary.
struct JoinCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    std::string extension;
    // At least `bands`, since a batch with more bands than rows is refused.
    int height;
    int bands;
};

class BandJoinTest : public ::testing::TestWithParam<JoinCase> {};

// Bands of odd heights (rows not shared evenly, a band of one row, PFM's bottom-up rows) join into the
// file a single render writes, byte for byte.
TEST_P(BandJoinTest, JoinedImageIsTheSingleRender) {
    const JoinCase& c = GetParam();
    TempFolder folder;
    writeFile(folder / "sky.json", SKY);
    // Two seeds times two densities make four images, and each image makes `bands` items: with 5
    // bands that is 20 items.
    writeFile(folder / "b.json",
              batchText("sky_{image}." + c.extension, 96, c.height, c.bands,
                        ",\n  \"seeds\": [7, 8],\n  \"set\": {\"layers.1.density\": [0.5, 2.0]}"));
    const auto batch = run({"batch", "b.json"}, folder);
    ASSERT_EQ(batch.status, 0) << batch.err;
    // The fresh folder holds no earlier results, so every item must count as rendered; for 5 bands
    // the line reads "20 items: 20 rendered, 0 done already, 0 failed".
    EXPECT_THAT(batch.err, HasSubstr(std::to_string(4 * c.bands) + " items: " + std::to_string(4 * c.bands) +
                                     " rendered, 0 done already, 0 failed"));
    // Image 3 is the last seed with the last value.
    EXPECT_EQ(readFile(folder / ("sky_3." + c.extension)),
              singleRender(folder, "single." + c.extension, 96, c.height, 8, "layers.1.density=2.0"));
    // Image 0 is the first seed with the first value. Only the two ends are compared, so this test
    // does not fix whether seeds or values vary faster in between. The single render's file is
    // written over, but its earlier bytes were already returned as a string.
    EXPECT_EQ(readFile(folder / ("sky_0." + c.extension)),
              singleRender(folder, "single." + c.extension, 96, c.height, 7, "layers.1.density=0.5"));
}

// The rows are chosen against the bands: 37 rows in 5 bands leave 2 over, 33 in 4 leave 1, 21 in 2
// leave 1, and 7 in 7 give one row each. The first case has one band, so nothing needs sharing
// out.
INSTANTIATE_TEST_SUITE_P(Batch, BandJoinTest,
                         ::testing::Values(JoinCase{"WholeImages", "png", 48, 1},
                                           JoinCase{"PngOddRows", "png", 37, 5},
                                           JoinCase{"ExrOneRowBands", "exr", 7, 7},
                                           JoinCase{"PfmBottomUp", "pfm", 33, 4},
                                           JoinCase{"HdrWholeImage", "hdr", 21, 2}),
                         [](const auto& info) { return info.param.name; });

// An item rendered alone, before anything else, is the item rendered within the whole batch, in
// whatever order and on however many threads the others ran.
TEST(Batch, ItemAloneIsTheItemWithinTheBatch) {
    // Two folders with the same document and batch keep the runs apart: in one the item is the
    // very first thing rendered, in the other it comes after and beside others.
    TempFolder alone;
    TempFolder whole;
    for (const TempFolder* folder : {&alone, &whole}) {
        writeFile(*folder / "sky.json", SKY);
        writeFile(*folder / "b.json",
                  batchText("out/sky_{seed}.exr", 64, 32, 1, ",\n  \"seeds\": [3, 1, 4, 5, 9]"));
    }
    // Items count from 0 and there is one band per image, so item 3 takes the fourth seed, 5, and
    // writes sky_5.exr.
    const auto item = run({"render", "--batch", "b.json", "--item", "3", "--threads", "1"}, alone);
    ASSERT_EQ(item.status, 0) << item.err;
    // The outputs' folder is made on the way; the item's output and the manifest are all it holds.
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(alone / "out"))
        made.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before the exact
    // comparison.
    std::sort(made.begin(), made.end());
    // The whole list is compared, so a temporary file left beside the image would fail here too.
    EXPECT_EQ(made, (std::vector<std::string>{"b.manifest.json", "b.manifest.json.lock", "sky_5.exr"}));
    // The last item goes first, in a process of its own, and the batch then runs the rest on three
    // threads, so item 3 meets a different order and thread count than it did alone.
    ASSERT_EQ(run({"render", "--batch", "b.json", "--item", "4"}, whole).status, 0);
    ASSERT_EQ(run({"batch", "b.json", "--threads", "3"}, whole).status, 0);
    EXPECT_EQ(readFile(alone / "out/sky_5.exr"), readFile(whole / "out/sky_5.exr"));
    // Different seeds must give different images; otherwise the equality above would also hold for
    // a program that ignored the seed.
    EXPECT_NE(readFile(whole / "out/sky_4.exr"), readFile(whole / "out/sky_5.exr"));
}

TEST(Batch, RerunRendersOnlyWhatIsMissingBrokenOrStale) {
    TempFolder folder;
    writeFile(folder / "sky.json", SKY);
    // Three images of two bands make six items, numbered 2 * image + band: item 1 is band 1 of
    // image 0, item 3 is band 1 of image 1, and item 4 is band 0 of image 2.
    writeFile(folder / "b.json", batchText("sky_{image}.png", 64, 40, 2, ",\n  \"seeds\": [1, 2, 3]"));
    ASSERT_EQ(run({"batch", "b.json"}, folder).status, 0);
    // Kept from before the damage, to compare with the image after the rerun.
    const std::string first = readFile(folder / "sky_1.png");

    fs::remove(folder / "sky_0.png.band1of2");                          // missing
    fs::resize_file(folder / "sky_2.png.band0of2", 100);                // broken
    // The temporary stream closes at the end of the statement, so the extra byte is on disk before
    // the rerun. Since the start of the file is intact, the damage cannot be found from its first
    // bytes alone.
    std::ofstream(folder / "sky_1.png.band1of2", std::ios::app) << "x"; // broken, same start
    const auto rerun = run({"batch", "b.json"}, folder);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    // Items 0, 2 and 5 were left alone and must be recognised as done; only the three damaged ones
    // are rendered.
    EXPECT_THAT(rerun.err, HasSubstr("6 items: 3 rendered, 3 done already, 0 failed"));
    EXPECT_THAT(rerun.err, HasSubstr("item 1: wrote sky_0.png.band1of2"));
    EXPECT_THAT(rerun.err, HasSubstr("item 3: wrote sky_1.png.band1of2"));
    EXPECT_THAT(rerun.err, HasSubstr("item 4: wrote sky_2.png.band0of2"));
    EXPECT_EQ(readFile(folder / "sky_1.png"), first);

    // A changed document makes every item stale.
    ASSERT_EQ(run({"set", "sky.json", "layers.0.density=2.0"}, folder).status, 0);
    const auto stale = run({"batch", "b.json", "--list"}, folder);
    // One line per item and nothing else. Listing also renders nothing, since the run after it
    // still finds all six to do.
    EXPECT_EQ(std::count(stale.out.begin(), stale.out.end(), '\n'), 6);
    EXPECT_THAT(stale.out, HasSubstr("item 5: band 1 of sky_2.png, seed 3: stale"));
    EXPECT_THAT(run({"batch", "b.json"}, folder).err, HasSubstr("6 items: 6 rendered, 0 done already"));
}

// An item that cannot render is named with its index and message, the others go on, and once its cause
// is gone a rerun renders it alone.
TEST(Batch, FailedItemIsReportedAndARerunCompletesIt) {
    TempFolder folder;
    writeFile(folder / "sky.json", SKY);
    // Two mask values and one band make two items. Item 0 has a plain colour mask and can render;
    // item 1 needs later.png, which does not exist yet.
    writeFile(folder / "b.json",
              batchText("sky_{image}.png", 32, 16, 1,
                        ",\n  \"set\": {\"layers.0.mask\": [{\"shader\": \"color\", \"color\": [1, 1, 1]}, "
                        "{\"shader\": \"image\", \"file\": \"later.png\"}]}"));
    const auto failed = run({"batch", "b.json"}, folder);
    // One failed item is enough for a failing exit status, even though the other was rendered and
    // kept.
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.err, HasSubstr("item 1: "));
    EXPECT_THAT(failed.err, HasSubstr("later.png"));
    EXPECT_THAT(failed.err, HasSubstr("2 items: 1 rendered, 0 done already, 1 failed"));
    // A separate process does the joining, so the failure it reports must have been kept on disk
    // by the run before. It names the image and the setting that led to it.
    const auto join = run({"batch", "b.json", "--join"}, folder);
    EXPECT_EQ(join.status, 1);
    EXPECT_THAT(join.err, HasSubstr("item 1: sky_1.png, layers.0.mask="));
    EXPECT_THAT(join.err, HasSubstr(": failed: "));

    // Any readable image removes the cause, so the one that item 0 wrote serves as the mask file.
    fs::copy_file(folder / "sky_0.png", folder / "later.png");
    const auto rerun = run({"batch", "b.json"}, folder);
    EXPECT_EQ(rerun.status, 0) << rerun.err;
    // Item 0 does not use later.png, so the file's arrival must not make it stale: only item 1 is
    // rendered.
    EXPECT_THAT(rerun.err, HasSubstr("2 items: 1 rendered, 1 done already, 0 failed"));
    EXPECT_EQ(run({"batch", "b.json", "--join"}, folder).status, 0);
}

// A task killed in the middle of its render leaves no output under the item's name and no record, and
// the next run renders it.
TEST(Batch, KilledTaskLeavesNoPartialOutput) {
    TempFolder folder;
    writeFile(folder / "sky.json", SKY);
    // The image is large so that the render is still under way when the signal arrives.
    writeFile(folder / "b.json", batchText("big.exr", 2048, 1024, 2, ",\n  \"samples\": 16"));
    testsupport::Launch launch;
    launch.program = apptest::programPath();
    launch.args = {
        "--plugins", apptest::pluginFolder().string(), "batch", "b.json", "--item", "1", "--threads", "1"};
    launch.folder = folder.path();
    // Started without waiting for its end, unlike run(), so that the test can interrupt it.
    testsupport::RunningProgram task(launch);
    ASSERT_TRUE(task.started());
    while (!task.threaded())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A further wait after the threads are up puts the kill inside the work rather than at its
    // start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // SIGKILL cannot be caught, so no cleanup in the program can remove a half-written file; the
    // item's name must not be used before the output is complete.
    task.signal(SIGKILL);
    const testsupport::ProgramRun killed = task.finish(std::chrono::seconds(30));
    // If the render had finished before the signal, this would stop the test instead of letting it
    // pass without having interrupted anything.
    ASSERT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(fs::exists(folder / "big.exr.band1of2"));
    const auto list = run({"batch", "b.json", "--list"}, folder);
    EXPECT_THAT(list.out, HasSubstr("item 1: band 1 of big.exr: missing"));
}

// Frames turn the whole sky about its pole, masks and single stars with the stars: frame 1 of 4 is
// frame 0 a quarter turn east, to the rounding of the turned texture coordinate.
TEST(Batch, FramesTurnTheWholeSkyAboutItsPole) {
    TempFolder folder;
    writeFile(folder / "sky.json", R"({
  "sky_sphere": true,
  "background_gradient": [{"position": 0, "color": [0.02, 0.03, 0.1]}, {"position": 1, "color": [0.4, 0.2, 0.5]}],
  "layers": [
    {"density": 3.0, "scale": 2.0, "glow": 0.5, "mask": {"shader": "noise", "scale": 3.0}},
    {"mode": "single_star", "star_size": 3.0, "star_x": 0.1, "star_y": 0.2, "glow": 0.4}
  ]
})");
    // Four frames over 64 columns: one frame's step is a quarter turn, 16 columns.
    writeFile(folder / "b.json", batchText("frame_{image}.exr", 64, 32, 1, ",\n  \"frames\": 4"));
    ASSERT_EQ(run({"batch", "b.json"}, folder).status, 0);
    const apptest::FloatImage still = apptest::readExr(folder / "frame_0.exr");
    const apptest::FloatImage turned = apptest::readExr(folder / "frame_1.exr");
    ASSERT_EQ(still.rgb.size(), turned.rgb.size());
    // `largest` is the brightest value of frame 0 and sets the scale for the allowed difference.
    double largest = 0.0, differs = 0.0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            for (int c = 0; c < 3; ++c) {
                largest = std::max(largest, static_cast<double>(still.at(x, y, c)));
                // The turned image is read 16 columns further on, wrapping at the seam: x = 50 is
                // compared with column 66 % 64 = 2.
                differs = std::max(differs, std::abs(static_cast<double>(turned.at((x + 16) % 64, y, c)) -
                                                     static_cast<double>(still.at(x, y, c))));
            }
    // Two black images would agree perfectly, so the sky must hold some light first.
    EXPECT_GT(largest, 0.1);
    EXPECT_LT(differs, 1e-4 * largest);
    EXPECT_NE(readFile(folder / "frame_0.exr"), readFile(folder / "frame_1.exr"));
    // Frame 1 of 4 is turned by 2π * 1/4 = 1.5707963267948966, and the list shows the value as it
    // was applied.
    EXPECT_THAT(run({"batch", "b.json", "--list"}, folder).out,
                HasSubstr("item 1: frame_1.exr, sky_rotation=1.5707963267948966: done"));
}

// The Slurm script runs an item as a task does, from a folder whose name needs quoting, and writes
// nothing but its script when made; its submission is proven on a real Slurm by make farm-test.
TEST(Batch, SlurmScriptRunsTheTaskItNames) {
    TempFolder top;
    // The name holds both an apostrophe and spaces, so a path pasted bare or in plain single
    // quotes would break the script.
    const fs::path folder = top / "it's a farm";
    fs::create_directories(folder);
    writeFile(folder / "sky.json", SKY);
    writeFile(folder / "b.json", batchText("sky_{image}.png", 32, 16, 1, ",\n  \"seeds\": [1, 2, 3]"));
    // Run from the parent folder with the batch's full path, so the script must land beside the
    // batch file and not in the working folder.
    const auto wrote = apptest::runProgram(
        {"--plugins", apptest::pluginFolder().string(), "batch", (folder / "b.json").string(), "--slurm"},
        top.path());
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    const std::string script = readFile(folder / "b.slurm.sh");
    // Three seeds and one band make items 0 to 2, one array task each.
    EXPECT_THAT(script, HasSubstr("--array=0-2 "));
    // Outside an allocation that sets the variable, the shell falls back to one thread.
    EXPECT_THAT(script, HasSubstr("--threads \"${SLURM_CPUS_PER_TASK:-1}\""));
    EXPECT_EQ(fs::status(folder / "b.slurm.sh").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(folder / "b.manifest.json"));

    testsupport::Launch task;
    // `env` sets the two variables for the script and then runs it, standing in for what Slurm
    // gives an array task. The task starts in the parent folder, so the script cannot rely on
    // where it is called from.
    task.program = "env";
    task.args = {"SLURM_ARRAY_TASK_ID=2", "SLURM_CPUS_PER_TASK=2", "sh", (folder / "b.slurm.sh").string(),
                 "item"};
    task.folder = top.path();
    const testsupport::ProgramRun ran = testsupport::launch(task);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_THAT(ran.err, HasSubstr("item 2: wrote"));
    EXPECT_TRUE(fs::exists(folder / "sky_2.png"));
    // Task 2 renders its own item and no other.
    EXPECT_FALSE(fs::exists(folder / "sky_1.png"));
}

struct BadBatch {
    std::string name;
    std::string text;
    // Empty means the usual "batch b.json"; a case that needs another command gives the whole of
    // it.
    std::vector<std::string> args;
    // Any part of stderr; most cases include the file and line.
    std::string message;
};

class BadBatchTest : public ::testing::TestWithParam<BadBatch> {};

TEST_P(BadBatchTest, IsRefusedWithItsLine) {
    const BadBatch& c = GetParam();
    TempFolder folder;
    writeFile(folder / "sky.json", SKY);
    writeFile(folder / "b.json", c.text);
    std::vector<std::string> args = c.args.empty() ? std::vector<std::string>{"batch", "b.json"} : c.args;
    const auto refused = run(args, folder);
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr(c.message));
    // A refusal must come before anything is written: no image, manifest, lock or output folder.
    EXPECT_EQ(folder.files(), (std::vector<std::string>{"b.json", "sky.json"}));
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BadBatchTest,
    ::testing::Values(
        BadBatch{"UnknownKey",
                 "{\n  \"document\": \"sky.json\",\n  \"output\": \"a.png\",\n  \"colour\": 1\n}",
                 {},
                 "b.json: line 4: colour: unknown key"},
        BadBatch{"EmptySeeds",
                 "{\n  \"document\": \"sky.json\",\n  \"output\": \"a_{image}.png\",\n  \"seeds\": []\n}",
                 {},
                 "b.json: line 4: seeds: the list is empty"},
        BadBatch{"EmptyValues",
                 "{\"document\": \"sky.json\", \"output\": \"a_{image}.png\",\n \"set\": {\n  "
                 "\"grade_gamma\": [1],\n"
                 "  \"layers.0.density\": []}}",
                 {},
                 "b.json: line 4: set.layers.0.density: the list is empty"},
        BadBatch{"WrongSeed",
                 "{\"document\": \"sky.json\", \"output\": \"a_{image}.png\",\n\"seeds\": [1,\n -2]}",
                 {},
                 "b.json: line 3: seeds[1]: expected a whole number"},
        BadBatch{"SharedName",
                 "{\"document\": \"sky.json\",\n\"output\": \"a.png\", \"seeds\": [1, 2]}",
                 {},
                 "b.json: line 2: output: images 0 and 1 would both be"},
        BadBatch{"SharedSeedName",
                 "{\"document\": \"sky.json\", \"output\": \"a_{seed}.png\", \"seeds\": [1, 2, 1]}",
                 {},
                 "output: images 0 and 2 would both be"},
        BadBatch{"ItemOutOfRange",
                 "{\"document\": \"sky.json\", \"output\": \"a_{image}.png\", \"seeds\": [1, 2]}",
                 {"render", "--batch", "b.json", "--item", "2"},
                 "b.json: no item 2: the batch has items 0 to 1"},
        BadBatch{"NoDocument", "{\"output\": \"a.png\"}", {}, "b.json: top level: no \"document\""},
        BadBatch{"TooManyBands",
                 "{\"document\": \"sky.json\", \"output\": \"a.png\", \"height\": 4,\n \"bands\": 5}",
                 {},
                 "b.json: line 2: bands: more bands than the image's 4 rows"}),
    [](const auto& info) { return info.param.name; });

} // namespace
