/*
 * Turns the command line into a BatchJob and runs it. parse_batch_args declares the options with
 * CLI11, starts the settings from the defaults, layers the configuration file and then only the
 * options actually given, checks that dependent options have what they need, and expands the
 * inputs into files. run_batch_job then reads the signing password, loads the seal, prepares the
 * output folder, stamps the files on `jobs` threads through process_files with one Console as both
 * observer and sink, and prints the summary. Set-up problems are raised as SetupError.
 */
#include "cli/batch_job.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "app/config.h"
#include "app/version.h"
#include "cli/batch_console.h"
#include "cli/sign_password.h"
#include "cli/verify_files.h"
#include "output/batch_run.h"
#include "output/batch_stamper.h"
#include "output/output_folder.h"
#include "output/run_summary.h"
#include "panels/page_list_hint.h"
#include "panels/pdf_files.h"
#include "panels/sample_seal.h"
#include "panels/seal_file.h"
#include "rules/background_removal.h"
#include "rules/error.h"
#include "rules/keyword_match.h"
#include "rules/page_selection.h"
#include "rules/paths.h"
#include "rules/placement.h"
#include "rules/shown_text.h"
#include "signing/signing.h"

namespace vardelle::batch {

namespace fs = std::filesystem;

namespace {

// The arguments with each "--name=" (an option given an empty value) as "--name" and "": CLI11
// reads "--pages=" as an option without its value and takes the next argument for it.
std::vector<std::string> with_empty_values_apart(const std::vector<std::string>& args) {
  // Example: "--pages=" (size 8, its only '=' last) becomes "--pages" and "", so the empty value
  // binds to --pages instead of the next argument; "--pages=1-3", "--a=b=" and a bare "--=" pass
  // unchanged.
  std::vector<std::string> apart;
  for (const std::string& arg : args) {
    if (arg.size() > 3 && arg.starts_with("--") && arg.find('=') == arg.size() - 1) {
      apart.push_back(arg.substr(0, arg.size() - 1));
      apart.emplace_back();
    } else {
      apart.push_back(arg);
    }
  }
  return apart;
}

// More threads than this only wait on the disk and on each other.
constexpr int kMostJobs = 64;

// Each INPUT is a folder (its PDF files, with a warning if none), any existing path that is not a
// folder (taken as given, extension unchecked), or a SetupError. Paths are made absolute and
// lexically normal, so from the current folder "a.pdf" and "./sub/../a.pdf" end up equal before
// add_unique_files drops repeats.
std::vector<fs::path> expand_inputs(const std::vector<std::string>& inputs) {
  std::vector<fs::path> named;
  const auto add = [&](const fs::path& file) {
    named.push_back(fs::absolute(file).lexically_normal());
  };
  for (const std::string& input : inputs) {
    const fs::path path = text_path(input);
    std::error_code ec;
    // With an error code, a path that cannot be checked counts as no folder and falls through to
    // the existence test.
    if (fs::is_directory(path, ec)) {
      const std::vector<fs::path> found = pdf_files_in(path);
      if (found.empty()) {
        fmt::print(stderr, "vardelle-batch: no PDF files in {}\n", shown_text(input));
      }
      std::for_each(found.begin(), found.end(), add);
    } else if (fs::exists(path, ec)) {
      add(path);
    } else {
      throw SetupError(fmt::format("no such file or folder: {}", shown_text(input)));
    }
  }
  std::vector<fs::path> files;
  add_unique_files(files, named);
  // Folders that held no PDF only warn, but a run left with no file at all is refused.
  if (files.empty()) {
    throw SetupError("no PDF files to stamp");
  }
  return files;
}

// Without --seal the sample seal is drawn; a named path must be a regular file, and read failures
// are rethrown as SetupError so main reports them with status 2.
SealImage load_seal(const std::optional<fs::path>& seal_file) {
  if (!seal_file) {
    return std::make_shared<const Raster>(draw_sample_seal());
  }
  std::error_code ec;
  if (!fs::is_regular_file(*seal_file, ec)) {
    throw SetupError(fmt::format("seal file not found: {}", shown_path(*seal_file)));
  }
  try {
    return std::make_shared<const Raster>(load_seal_image(*seal_file));
  } catch (const Error& e) {
    throw SetupError(
        fmt::format("cannot read seal image {}: {}", shown_path(*seal_file), shown_text(e.what())));
  }
}

// The seal image the job names, with its paper taken away when the job asks.
SealImage load_seal(const std::optional<fs::path>& seal_file, std::optional<int> clean) {
  // The background is removed here, once, so the run receives the image already cleaned.
  SealImage seal = load_seal(seal_file);
  if (!clean) {
    return seal;
  }
  try {
    return std::make_shared<const Raster>(remove_background(*seal, {*clean}));
  } catch (const Error& e) {
    throw SetupError(fmt::format("cannot take the background from the seal image: {}", e.what()));
  }
}

// A page list given to `option`, refused with the words the window shows under its entry when it
// selects no page or holds pieces that select none.
std::string checked_page_list(std::string_view option, const std::string& list) {
  // The same page_list_hint the window uses decides, so the command line refuses the lists the
  // entry marks as a problem.
  const PageListHint hint = page_list_hint(list);
  if (hint.problem) {
    throw SetupError(fmt::format("{} {}: {}", option, shown_text(list), hint.text));
  }
  return list;
}

}  // namespace

std::optional<BatchJob> parse_batch_args(const std::vector<std::string>& args) {
  CLI::App app{
      "Stamps a seal image onto PDF files. Each INPUT is a PDF file or a folder (its *.pdf "
      "files, not those of sub-folders). Every file is written as stamped_<name> into the "
      "output folder, or as stamped_<stem> (2)<extension> and so on when two inputs share a name "
      "or the name is an input's. Settings start from the configuration file and are overridden by "
      "the "
      "options. Exit status: 0 every file stamped, 1 some failed, 2 usage or set-up error.",
      "vardelle-batch"};
  app.set_version_flag("--version", std::string("vardelle-batch ") + kVersion);

  std::vector<std::string> inputs;
  std::string mode, pages, position, output, seal, config, also, seam_page_list, quality, anchor,
      anchor_missing, sign, sign_password_file;
  bool verify = false;
  int size = 0, rotation = 0, opacity = 0, x_offset = 0, y_offset = 0;
  // hardware_concurrency may report 0 when it cannot tell, hence the floor of 1; the clamp at the
  // end of parsing lowers this further.
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool quiet = false;
  bool ink = false;
  int clean_tolerance = kDefaultCleanTolerance;

  app.add_option("INPUT", inputs, "PDF files and folders to stamp")->required();
  auto* mode_option =
      app.add_option("--mode", mode, "Pages to stamp")
          ->check(CLI::IsMember(
              {std::string(StampMode::FIRST_PAGE), std::string(StampMode::LAST_PAGE),
               std::string(StampMode::ALL_PAGES), std::string(StampMode::CUSTOM_PAGES),
               std::string(StampMode::CROSS_PAGE)}));
  auto* pages_option =
      app.add_option("--pages", pages, "Page list for custom_pages, such as 1,3,5-7");
  auto* also_option = app.add_option(
      "--also", also,
      "With cross_page, the whole seal too: first_page, last_page, first_and_last, none, or a "
      "page list such as 1,7");
  auto* seam_pages_option = app.add_option(
      "--seam-pages", seam_page_list,
      "With cross_page, the pages the seam crosses: all, or a page list such as 2-9");
  auto* position_option = app.add_option("--position", position, "Seam position for cross_page")
                              ->check(CLI::IsMember({std::string(StampPosition::LEFT),
                                                     std::string(StampPosition::CENTER),
                                                     std::string(StampPosition::RIGHT)}));
  auto* anchor_option = app.add_option(
      "--anchor", anchor,
      "Centre the seal on the last occurrence of this text on each page it goes on, such as "
      "\"乙方（盖章）\" (spaces, full- and half-width forms and letter case aside), then move it "
      "by the offsets");
  auto* anchor_missing_option =
      app.add_option("--anchor-missing", anchor_missing,
                     "With --anchor, a page without the text: corner (the seal at the corner) or "
                     "skip (no seal)")
          ->check(CLI::IsMember(
              {std::string(AnchorMissing::CORNER), std::string(AnchorMissing::SKIP)}));
  auto* size_option =
      app.add_option("--size", size, "Seal size in points")->check(CLI::Range(50, 500));
  auto* rotation_option = app.add_option("--rotation", rotation, "Seal rotation in degrees")
                              ->check(CLI::Range(-180, 180));
  auto* opacity_option =
      app.add_option("--opacity", opacity, "Seal opacity in percent")->check(CLI::Range(10, 100));
  auto* x_option = app.add_option("--x-offset", x_offset, "Horizontal offset in points")
                       ->check(CLI::Range(-500, 500));
  auto* y_option = app.add_option("--y-offset", y_offset, "Vertical offset in points")
                       ->check(CLI::Range(-500, 500));
  auto* output_option = app.add_option("--output", output,
                                       "Output folder; default: the configured one, else "
                                       "Desktop/盖章PDF in the home folder");
  app.add_option("--seal", seal,
                 "Seal image (PNG, JPEG, BMP, GIF, TIFF); default: the sample seal");
  auto* config_option =
      app.add_option("--config", config,
                     fmt::format("Settings file to start from; default: ~/{}", kConfigFileName));
  app.add_option("--jobs", jobs,
                 fmt::format("Files stamped at once, at most {} and the number of files; "
                             "default: the number of cores",
                             kMostJobs))
      ->check(CLI::Validator(
          [](std::string& value) {
            // lexical_cast fails on text that is not a whole number, so "abc" and "0" both get the
            // message; the upper limit is applied later by clamping, not refused here.
            int number = 0;
            return CLI::detail::lexical_cast(value, number) && number >= 1
                       ? std::string()
                       : "a whole number of at least 1 is needed, not " + value;
          },
          "NUMBER"));
  // A flag, so that a bare --seal-clean never takes the next argument for its tolerance: that
  // is given as --seal-clean=TOLERANCE.
  auto* clean_option =
      app.add_flag(fmt::format("--seal-clean{{{}}}", kDefaultCleanTolerance), clean_tolerance,
                   fmt::format("Take the paper from a photo or scan of the seal; the tolerance "
                               "(--seal-clean=1-255, default {}) is how far from the paper's "
                               "colour still counts as paper",
                               kDefaultCleanTolerance))
          ->check(CLI::Range(1, 255));
  app.add_flag("--ink", ink, "Draw the seal as ink (the Multiply blend): text under it stays dark");
  auto* quality_option =
      app.add_option("--quality", quality,
                     fmt::format("Print quality of the seal: standard (one pixel per point) or "
                                 "high ({} pixels per inch, smooth edges when turned)",
                                 kHighQualityPpi))
          ->check(CLI::IsMember(
              {std::string(PrintQuality::STANDARD), std::string(PrintQuality::HIGH)}));
  app.add_flag("--quiet", quiet, "Print only the summary");
  auto* sign_option = app.add_option(
      "--sign", sign,
      "Sign every output with this certificate (PKCS#12, .pfx/.p12): a PAdES signature over the "
      "seal; the password comes from --sign-password-file, the environment variable "
      "VARDELLE_SIGN_PASSWORD or the terminal");
  auto* password_file_option =
      app.add_option("--sign-password-file", sign_password_file,
                     "With --sign, a file whose first line is the certificate's password");
  app.add_flag("--verify", verify,
               "Check the signatures of the INPUT files instead of stamping them; exit status 0 "
               "only when every signature of every file is intact");

  try {
    // CLI11 takes the arguments last first, without the program's name.
    const std::vector<std::string> given = with_empty_values_apart(args);
    // Example: {"prog", "a.pdf", "--size", "120"} is passed as {"120", "--size", "a.pdf"}; rend()
    // - 1 stops before the first element, the program's name.
    app.parse(std::vector<std::string>(given.rbegin(), given.rend() - 1));
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as a parse error carrying the success code; app.exit
    // prints their text and no job is returned, so main exits with 0.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e);
      return std::nullopt;
    }
    throw SetupError(
        fmt::format("{}\nRun with --help for more information.", shown_text(e.what())));
  }

  BatchJob job;
  job.settings = default_settings(home_folder());
  const fs::path config_file =
      config_option->count() > 0 ? text_path(config) : home_folder() / kConfigFileName;
  std::error_code ec;
  // An explicit --config must exist and read without error; the default file is read only when it
  // is a regular file, so a first run without one starts from the defaults.
  if (config_option->count() > 0) {
    if (!fs::exists(config_file, ec)) {
      throw SetupError(fmt::format("configuration file not found: {}", shown_text(config)));
    }
    try {
      read_named_config(config_file, job.settings);
    } catch (const Error& e) {
      throw SetupError(fmt::format("cannot read the configuration file: {}", e.what()));
    }
  } else if (fs::is_regular_file(config_file, ec)) {
    read_config(config_file, job.settings);
  }

  StampSettings& s = job.settings;
  // `take` copies an option only when count() shows it on the command line, so a value from the
  // configuration file survives an omitted option even though the option's variable still holds
  // its initial 0 or empty text.
  const auto take = [](const CLI::Option* option, auto& field, const auto& value) {
    if (option->count() > 0) {
      field = value;
    }
  };
  take(mode_option, s.stamp_mode, mode);
  take(pages_option, s.custom_pages, pages);
  take(position_option, s.cross_position, position);
  take(size_option, s.stamp_size, size);
  take(rotation_option, s.stamp_rotation, rotation);
  take(opacity_option, s.stamp_opacity, opacity);
  take(x_option, s.stamp_x_offset, x_offset);
  take(y_option, s.stamp_y_offset, y_offset);
  take(output_option, s.output_dir, output);
  take(quality_option, s.print_quality, quality);
  // --ink can only turn the ink blend on; a configuration that enables it cannot be switched off
  // from the command line.
  if (ink) {
    s.ink_blend = true;
  }
  // The four named choices are kept as words; anything else is read as a page list, so "--also
  // 1,7" sets CUSTOM_PAGES with pages "1,7", and a mistyped name fails the page-list check.
  if (also_option->count() > 0) {
    if (also == WholeSeal::NONE || also == WholeSeal::FIRST_PAGE || also == WholeSeal::LAST_PAGE ||
        also == WholeSeal::FIRST_AND_LAST) {
      s.seam_whole_seal = also;
    } else {
      s.seam_whole_seal = WholeSeal::CUSTOM_PAGES;
      s.seam_whole_pages = checked_page_list("--also", also);
    }
  }
  if (seam_pages_option->count() > 0) {
    if (seam_page_list == SeamPages::ALL) {
      s.seam_page_choice = SeamPages::ALL;
    } else {
      s.seam_page_choice = SeamPages::CUSTOM_PAGES;
      s.seam_pages = checked_page_list("--seam-pages", seam_page_list);
    }
  }
  if (anchor_option->count() > 0) {
    const std::u32string keyword = code_points(anchor);
    // Checked per code point, so a text made only of characters is_blank accepts is refused.
    if (std::all_of(keyword.begin(), keyword.end(), is_blank)) {
      throw SetupError("--anchor needs a text to look for");
    }
    s.placement = Placing::KEYWORD;
    s.anchor_text = anchor;
  }
  take(anchor_missing_option, s.anchor_missing, anchor_missing);
  // The check reads the settings after the configuration file, so --anchor-missing is also
  // accepted without --anchor when the configuration already places by keyword.
  if (anchor_missing_option->count() > 0 && s.placement != Placing::KEYWORD) {
    throw SetupError("--anchor-missing goes with a keyword: --anchor TEXT");
  }
  // Likewise --also and --seam-pages need cross_page only in the final settings, which the
  // configuration file may already supply.
  if ((also_option->count() > 0 || seam_pages_option->count() > 0) &&
      s.stamp_mode != StampMode::CROSS_PAGE) {
    throw SetupError("--also and --seam-pages go with the seam stamp: --mode cross_page");
  }

  // These pairings are refused before the inputs are expanded, so a usage mistake is reported
  // without scanning any folder.
  if (password_file_option->count() > 0 && sign_option->count() == 0) {
    throw SetupError("--sign-password-file goes with --sign CERT.pfx");
  }
  if (verify && sign_option->count() > 0) {
    throw SetupError("--verify checks files and stamps none: it does not go with --sign");
  }
  if (sign_option->count() > 0) {
    job.sign_file = text_path(sign);
    if (password_file_option->count() > 0) {
      job.sign_password_file = text_path(sign_password_file);
    }
  }
  job.verify = verify;
  job.files = expand_inputs(inputs);
  // An empty --seal value leaves seal_file unset, which means the sample seal.
  if (!seal.empty()) {
    job.seal_file = text_path(seal);
  }
  // Only an explicit --seal-clean sets the tolerance; otherwise seal_clean stays empty and no
  // cleaning happens.
  if (clean_option->count() > 0) {
    job.seal_clean = clean_tolerance;
  }
  // A thread for each file at most: more would only wait.
  job.jobs = std::clamp(jobs, 1, std::max(1, std::min(kMostJobs, int(job.files.size()))));
  job.quiet = quiet;
  return job;
}

namespace {

// The identity `job` signs with, or none; its password lives only while it is read.
std::shared_ptr<const SigningIdentity> signing_identity(const BatchJob& job) {
  if (!job.sign_file) {
    return nullptr;
  }
  // The identity is loaded against the current time; the password is wiped on both the success and
  // the SigningError paths, and a SigningError becomes a SetupError.
  std::string password = sign_password(job.sign_password_file);
  try {
    auto identity = std::make_shared<const SigningIdentity>(
        SigningIdentity::load(*job.sign_file, password, std::time(nullptr)));
    clear_password(password);
    return identity;
  } catch (const SigningError& e) {
    clear_password(password);
    throw SetupError(e.what());
  }
}

}  // namespace

int run_batch_job(const BatchJob& job) {
  // Verification returns its own exit status and uses no seal, console or output folder.
  if (job.verify) {
    return verify_files(job.files);
  }
  // The password is asked first, before the console exists or any folder is created, so a wrong
  // password ends the run having stamped nothing.
  const std::shared_ptr<const SigningIdentity> signing = signing_identity(job);
  // The bar is offered only when standard error is a terminal; Console drops it again in quiet
  // mode.
  Console console(job.quiet, is_terminal(stderr));
  const SealImage seal = load_seal(job.seal_file, job.seal_clean);
  try {
    // The console receives the folder step's messages; the two OutputDirError kinds are mapped to
    // the messages the user sees.
    prepare_output_dir(job.settings.output_dir, console);
  } catch (const OutputDirError& e) {
    if (e.kind() == OutputDirError::Kind::kNotWritable) {
      throw SetupError(fmt::format("output folder not writable: {}", shown_path(e.folder())));
    }
    throw SetupError(fmt::format("cannot create output folder: {}", e.reason()));
  }

  RunInputs inputs(job.files, job.settings, seal);
  // The one Console serves as both log sink and run observer, and a SealCache created for this run
  // is handed to the stamper.
  const RunTally tally = process_files(
      inputs, document_stamper(std::make_shared<SealCache>(), signing), console, console, job.jobs);
  // An empty line sets the summary off from the run's lines.
  fmt::print("{}{}\n", job.quiet ? "" : "\n",
             summary_text(tally.success, tally.failures, tally.error_details));
  // Each extra line appears only when its count is not zero.
  if (tally.repaired > 0) {
    fmt::print("修复: {} 个文件（输入已损坏，盖章前经过修复，请检查输出）\n", tally.repaired);
  }
  if (!tally.unsealed_details.empty()) {
    fmt::print("未盖章: {} 个文件（没有可盖章的页面）\n", tally.unsealed_details.size());
  }
  if (!tally.missed_details.empty()) {
    fmt::print("部分页面未盖章: {} 个文件\n", tally.missed_details.size());
  }
  if (!tally.keyword_missing_files.empty()) {
    fmt::print("找不到关键字: {} 个文件\n", tally.keyword_missing_files.size());
  }
  std::fflush(stdout);
  // Repaired, unsealed, partly sealed and keyword-missing files do not change the status; only
  // failures give 1.
  return tally.failures == 0 ? 0 : 1;
}

}  // namespace vardelle::batch
