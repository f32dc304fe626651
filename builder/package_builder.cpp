/*
 * Builds a setup package from a project file. PackageJob::Run first loads the project and settles
 * the inputs, then makes the database and the resources, puts the resources into a copy of the
 * runtime in a staging folder, writes the archives there and at the end moves the finished files
 * to the output folder. The steps share the job's members, such as the project, the file lists and
 * the clock, so their order matters. A step that fails returns its status with a message set, and
 * the staging folder is removed on the way out.
 */
#include "builder/package_builder.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "builder/build_inputs.h"
#include "builder/builder_location.h"
#include "builder/database_builder.h"
#include "builder/extension_image.h"
#include "builder/file_bytes.h"
#include "builder/icon_file.h"
#include "builder/output_clash.h"
#include "builder/output_files.h"
#include "builder/payload_entry.h"
#include "builder/payload_files.h"
#include "builder/pe_resources.h"
#include "builder/prepared_stub.h"
#include "builder/product_container.h"
#include "builder/project_parser.h"
#include "builder/text_convert.h"
#include "builder/version_block.h"
#include "containers/archive_writer.h"
#include "containers/object_store.h"
#include "containers/record_flags.h"

namespace vel::builder {
namespace {

// The package of the files outside the components' own packages.
constexpr ptrdiff_t kMainPackage = -1;

std::wstring ErrorSuffix(Status error) { return L" (error " + std::to_wstring(error) + L")"; }

// Keeps the separator, so that a file name can be appended directly. A bare file name gives an
// empty folder, and names appended to that stay relative to the current folder.
std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}
std::wstring NameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder that takes every output until the build is complete; removed with
// whatever is left in it.
class StagingFolder {
 public:
  // path_ is set only once Create has made the folder, so a failed Create removes nothing that was
  // there before.
  ~StagingFolder() {
    if (!path_.empty()) RemoveFolderAndFiles(path_);
  }
  // besides is empty or ends with a separator. Process number 0x1A2B gives the name
  // ".velbuild-00001A2B-0"; when that exists, the next attempt ends in "-1", up to "-99". Any
  // other error ends the search at once, since another name would not cure it.
  Status Create(const std::wstring& besides) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring process;
    for (int shift = 28; shift >= 0; shift -= 4) process += kHex[(ProcessNumber() >> shift) & 0xF];
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::wstring path = besides + L".velbuild-" + process + L"-" + std::to_wstring(attempt) + L"\\";
      Status error = MakeFolder(path);
      if (!error) {
        path_ = path;
        return 0;
      }
      if (error != status::kAlreadyExists) return error;
    }
    return status::kAlreadyExists;
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The support files and stored files with their facts; missing ones are named.
struct SupportFacts {
  std::wstring path;
  FileFacts facts;
  // Stays false when the project names no such file, which is not an error.
  bool present = false;
};

Status ScanSupport(const Project& project, const SupportFile& file, const wchar_t* what, SupportFacts& out,
                  std::wstring& message) {
  if (file.path.empty()) return 0;
  out.path = ProjectPath(project, file.path);
  // These facts serve only to tell a folder from a file, so that a folder gets a message of its
  // own. When they cannot be read, ReadFileFacts below fails or succeeds on its own terms and its
  // error is the one reported.
  FileFacts facts;
  if (ReadPathFacts(out.path, facts) == 0 && (facts.attributes & kFileAttributeDirectory)) {
    message = Located(project, file.pos, std::wstring(what) + L" '" + file.path + L"' is a folder");
    return status::kDirectory;
  }
  if (Status error = ReadFileFacts(out.path, out.facts)) {
    message = Located(project, file.pos, std::wstring(what) + L" '" + file.path + L"' not found" + ErrorSuffix(error));
    return error;
  }
  out.present = true;
  return 0;
}

uint32_t FormatTag(ArchiveFormat f) {
  switch (f) {
    case ArchiveFormat::Zlib: return kTagZlib;
    case ArchiveFormat::Lzma: return kTagLzma;
    case ArchiveFormat::Lzma2: return kTagLzma2;
  }
  // Reached only by a value outside the enumerators.
  return kTagLzma2;
}

std::vector<uint8_t> VersionResourceFor(const Project& project) {
  const ProductSpec& p = project.product;
  VersionBlockSpec block;
  for (int i = 0; i < 4; ++i) block.fileVersion[i] = block.productVersion[i] = p.versionParts[i];
  // Needs at least one language in the project. The first one also becomes the language of the
  // version resource in MakeResources.
  block.language = project.languages.front().id;
  block.strings = {{L"CompanyName", p.publisher},
                  {L"FileDescription", p.description},
                  {L"FileVersion", p.version},
                  {L"ProductName", p.name},
                  {L"ProductVersion", p.version},
                  {L"PackageCode", GuidText(p.packageCode)},
                  {L"ProductCode", p.productCodeText},
                  {L"OriginalFilename", L"Setup.exe"}};
  if (!p.copyright.empty()) block.strings.push_back({L"LegalCopyright", p.copyright});
  return BuildVersionBlock(block);
}

// One build from start to end. It holds references to the caller's options, report and message, so
// these must outlive it. Run is meant for one call per object: stored_ and the progress totals are
// added to and not reset.
class PackageJob {
 public:
  PackageJob(const BuildOptions& options, BuildReport& report, std::wstring& message)
      : options_(options), report_(report), message_(message) {}

  // The steps in their order: each fills the message when it fails.
  Status Run() {
    runtime_ = options_.runtimePath.empty() ? DefaultRuntimePath() : options_.runtimePath;
    const std::wstring& runtime = runtime_;
    if (Status error = ReadProject(runtime)) return error;
    // Has to follow ReadProject, because the choice depends on the collected payload files.
    const FileSource source = SourceOfFiles();
    DatabaseBuild database;
    std::vector<uint8_t> setupDat;
    if (Status error = MakeDatabase(source, database, setupDat)) return error;
    StubResources resources;
    if (Status error = MakeResources(resources)) return error;
    const std::wstring outputFolder = FolderOf(options_.outputPath);
    // Lives until Run returns, whichever way that happens, so its destructor clears what is left
    // after a failure as well as after a success. By then a successful build has moved its outputs
    // out.
    StagingFolder staging;
    std::wstring stub;
    if (Status error = StageRuntime(runtime, resources, outputFolder, staging, stub)) return error;
    // Ends the build before any archive is written: the output is the runtime copy with the
    // product's resources.
    if (options_.stubOnly) return PlaceStubOnly(stub, outputFolder);
    // The stub just made is what the prepared one is checked against. Only when the check passes
    // does the prepared file take its place under the archive.
    if (!options_.preparedStub.empty()) {
      if (Status error = CheckPreparedStub(stub, options_.preparedStub, message_)) return error;
      stub = options_.preparedStub;
    }
    std::vector<std::wstring> volumes;
    if (Status error = WriteArchives(runtime, staging, stub, source, database, setupDat, volumes)) return error;
    report_.fileCount = files_.size();
    return MoveIntoPlace(volumes, outputFolder);
  }

 private:
  // The project, its payload, support and stored files, the settled inputs
  // and the progress's totals.
  Status ReadProject(const std::wstring& runtime) {
    if (Status error = LoadProjectFile(options_.projectPath, project_, message_)) return error;
    if (Status error = CollectPayload(project_, files_, message_)) return error;
    if (Status error = ScanSupport(project_, project_.readme, L"readme", readme_, message_)) return error;
    if (Status error = ScanSupport(project_, project_.icon, L"icon", icon_, message_)) return error;
    if (Status error = ScanExtensionLibrary()) return error;
    // stored_ keeps the order of project_.storedFiles; AddLeadingEntries later pairs the two
    // lists, and the ids from the database, by index.
    for (const StoredFileSpec& s : project_.storedFiles) {
      SupportFacts facts;
      if (Status error = ScanSupport(project_, {s.source, s.pos}, L"stored file", facts, message_)) return error;
      stored_.push_back(std::move(facts));
    }
    // Comes after all the scans, because the digest covers the files they found, and before the
    // database and the archives, which need the settled clock and package code.
    if (Status error = SettleInputs(runtime)) return error;
    // The totals count payload and stored files only. The icon, the readme and the extension
    // library are left out, and AddSupport accordingly reports no progress for them.
    progress_.filesScanned = files_.size() + stored_.size();
    for (const PayloadFile& f : files_) progress_.bytesTotal += f.facts.size;
    for (const SupportFacts& s : stored_) progress_.bytesTotal += s.facts.size;
    // Adds no bytes, but tells the caller the totals before the work begins.
    Report(0);
    return 0;
  }

  // The extension library: there, and a library the setup can load.
  Status ScanExtensionLibrary() {
    const SupportFile& library = project_.extensionLibrary;
    if (Status error = ScanSupport(project_, library, L"extension library", extension_, message_)) return error;
    // No library in the project is fine; the check below is for one that is there.
    if (!extension_.present) return 0;
    const std::wstring problem = ExtensionImageProblem(extension_.path);
    if (problem.empty()) return 0;
    message_ = Located(project_, library.pos, L"extension library '" + library.path + L"' " + problem);
    return status::kBadExeFormat;
  }

  bool HasMainFiles() const {
    return std::any_of(files_.begin(), files_.end(), [&](const PayloadFile& f) { return !InOwnPackage(project_, f); });
  }

  // Where the files outside the components' own packages travel.
  FileSource SourceOfFiles() const {
    if (project_.archive.placement == ArchivePlacement::Web) return FileSource::WebArchive;
    // Without files for the main package a separate archive would be empty, so the build falls
    // back to the setup program's own archive. Web placement has no such fallback: WriteArchives
    // then just writes no payload archive.
    if (project_.archive.placement == ArchivePlacement::Separate && HasMainFiles()) return FileSource::SpannedArchive;
    return FileSource::OwnArchive;
  }

  // The database records and their "Setup.dat" stream.
  Status MakeDatabase(FileSource source, DatabaseBuild& database, std::vector<uint8_t>& setupDat) {
    RegisterRecordTypes();
    if (Status error = BuildDatabase(project_, files_, source, database, message_))
      return error;
    report_.recordCount = database.database->recordCount;
    // The stream gets the settled clock's time, the same one its archive entry carries.
    if (Status error = SerializeDatabase(*database.database, clock_.time, setupDat)) {
      message_ = L"cannot write the setup database" + ErrorSuffix(error);
      return error;
    }
    return 0;
  }

  // The resource container, version resource and icons of the runtime copy.
  Status MakeResources(StubResources& resources) {
    std::wstring containerProblem;
    if (Status error = BuildProductContainer(project_, resources.container, containerProblem)) {
      message_ = (containerProblem.empty() ? L"cannot build the resource container" : containerProblem) + ErrorSuffix(error);
      return error;
    }
    resources.version = VersionResourceFor(project_);
    resources.versionLanguage = project_.languages.front().id;
    if (icon_.present) {
      // The project's own icon goes into resources.icons, while the icons of the loop below form
      // groups of their own, each under the id its spec gives.
      if (Status error = ReadIcon(icon_.path, project_.icon.pos, project_.icon.path, resources.icons)) return error;
    }
    for (const ContainerFileSpec& spec : project_.icons) {
      std::vector<IconImage> images;
      if (Status error = ReadIcon(ProjectPath(project_, spec.source), spec.pos, spec.source, images)) return error;
      resources.iconGroups.emplace_back(spec.id, std::move(images));
    }
    return 0;
  }

  // An icon file's images; a failure is located at the key that named it.
  Status ReadIcon(const std::wstring& path, SourcePos pos, const std::wstring& shown, std::vector<IconImage>& images) {
    std::vector<uint8_t> bytes;
    std::wstring problem;
    Status error = ReadWholeFile(path, bytes);
    // Parsing runs only on bytes that were read. A failed read leaves problem empty and gets the
    // general text with the error number; a failed parse is shown in the parser's own words.
    if (!error) error = ParseIconFile(bytes, images, problem);
    if (error) {
      message_ = Located(project_, pos, L"icon '" + shown + L"' " +
                                            (problem.empty() ? L"cannot be read" + ErrorSuffix(error) : problem));
    }
    return error;
  }

  // The staging folder beside the output and in it the runtime copy with the
  // product's resources.
  Status StageRuntime(const std::wstring& runtime, const StubResources& resources, const std::wstring& outputFolder,
                     StagingFolder& staging, std::wstring& stub) {
    // The staging folder is made inside the output folder so that the final step is a rename on
    // the same volume. An empty output folder passes EnsureFolder without making anything.
    Status folderError = EnsureFolder(outputFolder);
    if (Status error = folderError ? folderError : staging.Create(outputFolder)) {
      message_ = options_.outputPath + L": cannot create a temporary folder beside the output" + ErrorSuffix(error);
      return error;
    }
    stub = staging.path() + L"runtime.exe";
    // The resources are written into a copy, so the runtime itself stays as it is for the next
    // build.
    if (Status error = CopyFileForEditing(runtime, stub)) {
      message_ = runtime + L": cannot copy the runtime executable" + ErrorSuffix(error);
      return error;
    }
    std::wstring problem;
    if (Status error = ApplyStubResources(stub, resources, problem)) {
      message_ = runtime + L": " + problem + ErrorSuffix(error);
      return error;
    }
    return 0;
  }

  // The archive appended to the runtime copy (with the payload unless it goes
  // to separate volumes or to a web server), the separate or downloaded
  // archive of the payload, and the components' own packages; the names of
  // every volume written.
  Status WriteArchives(const std::wstring& runtime, const StagingFolder& staging, const std::wstring& stub,
                      FileSource source, const DatabaseBuild& database, const std::vector<uint8_t>& setupDat,
                      std::vector<std::wstring>& volumes) {
    std::vector<uint8_t> buffer(kPayloadChunk);
    // The staged file already has the output's name, because MoveIntoPlace derives the final name
    // from it.
    ArchiveWriterOptions main = WriterOptions(staging.path() + NameOf(options_.outputPath));
    // Points into the caller's string, which has to stay unchanged while the writer is in use.
    main.stubPath = stub.c_str();
    // With the payload elsewhere, this archive holds just the leading entries, and the project's
    // volume size is not applied to it.
    if (source != FileSource::OwnArchive) main.volumeSizeLimit = 0;
    ArchiveWriterPtr writer;
    if (Status error = CreateArchiveWriter(main, writer)) {
      message_ = runtime + L": cannot start the archive" +
                 (error == status::kBadFormat ? std::wstring(L": the executable cannot carry an archive") : L"") +
                 ErrorSuffix(error);
      return error;
    }
    if (Status error = AddLeadingEntries(*writer, database, setupDat, buffer)) return error;
    if (source != FileSource::OwnArchive) {
      // The setup program's archive is finished before the next one starts, which also puts its
      // name first in volumes; MoveIntoPlace relies on that order.
      if (Status error = FinishArchiveWriter(*writer, &volumes)) return ArchiveFailed(error);
      // Leaves writer null when no payload archive follows, and the block below is then skipped.
      writer.reset();
      if (HasMainFiles()) {
        const bool web = source == FileSource::WebArchive;
        ArchiveWriterOptions payload = WriterOptions(staging.path() + (web ? kWebMainArchiveName : L"Disk0001.vez"));
        // Ties the downloaded archive to the product by its id; separate volumes do not get this
        // value.
        if (web) payload.setValue = database.productId;
        if (Status error = CreateArchiveWriter(payload, writer)) return ArchiveFailed(error);
      }
    }
    // The writer is now either the setup program's own archive, still open after the leading
    // entries, or the new payload archive. Both take the main files in the same way.
    if (writer) {
      if (Status error = AddPayload(*writer, database, buffer, kMainPackage)) return error;
      if (Status error = FinishArchive(*writer, volumes)) return error;
    }
    for (size_t c = 0; c < project_.components.size(); ++c) {
      if (Status error = WriteComponentPackage(staging, database, c, buffer, volumes)) return error;
    }
    return 0;
  }

  Status FinishArchive(ArchiveWriter& writer, std::vector<std::wstring>& volumes) {
    // The names are gathered in a list of their own and appended, so that those already in volumes
    // keep their places in front.
    std::vector<std::wstring> last;
    if (Status error = FinishArchiveWriter(writer, &last)) return ArchiveFailed(error);
    volumes.insert(volumes.end(), last.begin(), last.end());
    return 0;
  }

  // "<Name>.vez" with the files of a component that has its own package (and
  // any); the component's id is the archive id the runtime expects of it.
  Status WriteComponentPackage(const StagingFolder& staging, const DatabaseBuild& database, size_t component,
                              std::vector<uint8_t>& buffer, std::vector<std::wstring>& volumes) {
    const ComponentSpec& spec = project_.components[component];
    // A component without the flag has its files in the main package, and AddPayload picks them up
    // there.
    if (!(spec.flags & kComponentOwnPackage)) return 0;
    if (std::none_of(files_.begin(), files_.end(), [&](const PayloadFile& f) { return f.component == component; }))
      return 0;
    ArchiveWriterOptions options = WriterOptions(staging.path() + spec.name + kComponentPackageSuffix);
    // A component's package is not split by the project's volume size.
    options.volumeSizeLimit = 0;
    options.setValue = database.componentIds[component];
    ArchiveWriterPtr writer;
    if (Status error = CreateArchiveWriter(options, writer)) return ArchiveFailed(error);
    if (Status error = AddPayload(*writer, database, buffer, static_cast<ptrdiff_t>(component))) return error;
    return FinishArchive(*writer, volumes);
  }

  // The callback holds a pointer to this job and must not be used after it is gone.
  std::function<void(uint64_t)> ChunkReporter() {
    return [this](uint64_t bytes) { Report(bytes); };
  }

  // "Setup.dat", the icon, the readme and the stored files, in the order the
  // runtime reads them forward. Both support entries are always present; an
  // empty one stands for a support file the project does not have.
  Status AddLeadingEntries(ArchiveWriter& writer, const DatabaseBuild& database, const std::vector<uint8_t>& setupDat,
                          std::vector<uint8_t>& buffer) {
    EntryHeader datHeader{};
    datHeader.id = kEntrySetupDatabase;
    datHeader.dataSize = setupDat.size();
    // The settled clock is used instead of the current time, so that equal inputs give equal
    // entries.
    datHeader.creationTime = datHeader.lastWriteTime = clock_.time;
    datHeader.attributes = kFileAttributeNormal;
    if (Status error = AddArchiveData(writer, datHeader, setupDat.data(), setupDat.size())) return ArchiveFailed(error);
    if (Status error = AddSupport(writer, kEntrySetupIcon, icon_, project_.icon.path, buffer)) return error;
    if (Status error = AddSupport(writer, kEntryReadme, readme_, project_.readme.path, buffer)) return error;
    // Unlike the icon and the readme, the extension gets no empty entry when the project has none.
    if (extension_.present) {
      if (Status error = AddSupport(writer, kEntryExtension, extension_, project_.extensionLibrary.path, buffer))
        return error;
    }
    const std::function<void(uint64_t)> chunkDone = ChunkReporter();
    for (size_t i = 0; i < stored_.size(); ++i) {
      // Entry i takes its id, its path and facts, and its shown name from three lists with the
      // same order.
      if (Status error = AddPayloadEntry(writer, database.storedFileIds[i], stored_[i].path, stored_[i].facts,
                                        project_.storedFiles[i].source, buffer, message_, chunkDone))
        return error;
    }
    return 0;
  }

  // The product's files of one package: those outside the components' own
  // packages (kMainPackage), or those of the component with that index.
  Status AddPayload(ArchiveWriter& writer, const DatabaseBuild& database, std::vector<uint8_t>& buffer,
                   ptrdiff_t package) {
    const std::function<void(uint64_t)> chunkDone = ChunkReporter();
    for (size_t i = 0; i < files_.size(); ++i) {
      const PayloadFile& f = files_[i];
      // A file has exactly one home: the index of its component when that has its own package,
      // otherwise kMainPackage. As kMainPackage is -1, it cannot be mistaken for a component's
      // index, and no file is written into two packages.
      const ptrdiff_t own = InOwnPackage(project_, f) ? static_cast<ptrdiff_t>(f.component) : kMainPackage;
      if (own != package) continue;
      // Content kept in memory is written from there, and its progress is reported in one step.
      // Other files are read from the disk in chunks, and chunkDone reports each as it goes.
      if (f.contentKept) {
        if (Status error = AddArchiveData(writer, EntryHeaderFor(database.fileIds[i], f.facts), f.content.data(), f.content.size()))
          return ArchiveFailed(error);
        Report(f.facts.size);
      } else if (Status error = AddPayloadEntry(writer, database.fileIds[i], f.sourcePath, f.facts,
                                               project_.displayPath + L": " + f.authoredName, buffer, message_,
                                               chunkDone)) {
        return error;
      }
      // Counts the files' own sizes, before compression and over all packages; packageBytes is the
      // size of the outputs.
      report_.payloadBytes += f.facts.size;
    }
    return 0;
  }

  // Every time, order and generated value of the package follows from the
  // inputs: the clock, the files' times, the package code when the project
  // gives none, and the seed of everything drawn at random afterwards.
  Status SettleInputs(const std::wstring& runtime) {
    // The clock is read first because the digest takes it as an input.
    if (Status error = ReadSourceDateEpoch(clock_, message_)) return error;
    std::vector<InputFile> support;
    for (SupportFacts* s : {&readme_, &icon_, &extension_})
      if (s->present) support.push_back({s->path, &s->facts});
    // The list keeps pointers to the facts in stored_, which is complete by now; growing it later
    // would leave them dangling.
    for (SupportFacts& s : stored_) support.push_back({s.path, &s.facts});
    Sha1Digest digest{};
    if (Status error = DigestBuildInputs(project_, runtime, files_, support, clock_, digest, message_)) {
      // Keeps a more exact message when DigestBuildInputs has left one.
      if (message_.empty()) message_ = L"cannot digest the build's inputs" + ErrorSuffix(error);
      return error;
    }
    // A package code given in the project stays. A derived one follows from the digest, so
    // unchanged inputs give the same code again.
    if (!project_.product.packageCodeGiven) project_.product.packageCode = PackageCodeFromDigest(digest);
    seed_.emplace(SeedFromDigest(digest));
    return 0;
  }

  void Report(uint64_t bytesAdded) {
    // Callers pass the bytes added since the last report, not a running total; the sum is kept
    // here.
    progress_.bytesDone += bytesAdded;
    // The callback is optional; without one only the count is kept.
    if (options_.progress) options_.progress(progress_);
  }

  // Settings common to all archives of the package: format, level, package code and password.
  // Callers then change the volume size, stub or set value where their archive differs.
  ArchiveWriterOptions WriterOptions(const std::wstring& path) {
    // The options hold a bare pointer to the path, so the text is stored for as long as the job
    // lives. Each string has its own allocation because a growing vector would move short strings,
    // whose characters lie inside the object, and leave o.path dangling.
    paths_.push_back(std::make_unique<std::wstring>(path));
    ArchiveWriterOptions o;
    o.formatTag = FormatTag(project_.archive.format);
    o.level = project_.archive.level;
    o.path = paths_.back()->c_str();
    o.volumeSizeLimit = project_.archive.volumeSize;
    std::memcpy(o.packageCode, &project_.product.packageCode, 16);
    if (!project_.archive.password.empty()) {
      // Points into project_, so the password must not be changed while a writer uses these
      // options. Without a password the fields keep their defaults.
      o.password = reinterpret_cast<const uint8_t*>(project_.archive.password.data());
      o.passwordLength = project_.archive.password.size();
      o.maskPassword = project_.archive.maskPassword;
    }
    return o;
  }

  // Returns the error it was given, so that a caller can report and return in one statement. The
  // general text is used only when no step has left a more exact one.
  Status ArchiveFailed(Status error) {
    if (message_.empty()) message_ = options_.outputPath + L": cannot write the archive" + ErrorSuffix(error);
    return error;
  }

  Status AddSupport(ArchiveWriter& writer, uint64_t id, const SupportFacts& support, const std::wstring& shown,
                   std::vector<uint8_t>& buffer) {
    if (!support.present) {
      EntryHeader empty{};
      empty.id = id;
      empty.attributes = kNoAttributes;
      // No data and kNoAttributes: the entry holds the place that the runtime's forward reading
      // expects.
      if (Status error = AddArchiveData(writer, empty, nullptr, 0)) return ArchiveFailed(error);
      return 0;
    }
    return AddPayloadEntry(writer, id, support.path, support.facts, project_.displayPath + L": " + shown, buffer, message_);
  }

  Status PlaceStubOnly(const std::wstring& stub, const std::wstring& outputFolder) {
    // The stub is still called "runtime.exe". It is renamed inside the staging folder first,
    // because MoveIntoPlace keeps the staged name.
    std::wstring staged = FolderOf(stub) + NameOf(options_.outputPath);
    if (Status error = MoveReplacing(stub, staged)) {
      message_ = staged + L": cannot name the executable" + ErrorSuffix(error);
      return error;
    }
    return MoveIntoPlace({staged}, outputFolder);
  }

  // Moves the staged files to their final names; the setup program goes last,
  // so a package whose Setup.exe exists is complete.
  // Every file the build read, for the check that no output replaces one.
  std::vector<BuildInput> Inputs() const {
    std::vector<BuildInput> inputs = {{options_.projectPath, L"the project file"}, {runtime_, L"the runtime"}};
    for (const PayloadFile& f : files_) inputs.push_back({f.sourcePath, L"payload file"});
    for (const SupportFacts* s : {&readme_, &icon_, &extension_})
      if (s->present) inputs.push_back({s->path, L"support file"});
    for (const SupportFacts& s : stored_) inputs.push_back({s.path, L"stored file"});
    return inputs;
  }

  Status MoveIntoPlace(const std::vector<std::wstring>& staged, const std::wstring& outputFolder) {
    std::vector<std::wstring> finals;
    for (const std::wstring& s : staged) finals.push_back(outputFolder + NameOf(s));
    // All final names are checked before the first move, so a clash leaves the output folder's
    // files untouched. InputAtOutput returns a pointer into this list, which therefore has to live
    // through the loop.
    const std::vector<BuildInput> inputs = Inputs();
    for (const std::wstring& f : finals) {
      if (const BuildInput* input = InputAtOutput(f, inputs)) {
        message_ = f + L": the output would replace " + input->what + L" '" + input->path + L"'; choose another output";
        return status::kFileExists;
      }
    }
    // Counts down to index 0: three files are moved in the order 2, 1, 0. The setup program's
    // archive was finished first and leads the list, so it is moved last.
    for (size_t k = staged.size(); k-- > 0;) {
      if (Status error = MoveReplacing(staged[k], finals[k])) {
        message_ = finals[k] + L": cannot move the finished file into place" + ErrorSuffix(error);
        return error;
      }
    }
    report_.outputs = finals;
    for (const std::wstring& f : finals) {
      FileFacts facts;
      // A file whose facts cannot be read just adds nothing to the size; the package is already in
      // place and the build still succeeds.
      if (ReadPathFacts(f, facts) == 0) report_.packageBytes += facts.size;
    }
    return 0;
  }

  const BuildOptions& options_;
  BuildReport& report_;
  std::wstring& message_;
  Project project_;
  // Its order must not change once the database is built, since database.fileIds is matched to it
  // by index.
  std::vector<PayloadFile> files_;
  SupportFacts readme_, icon_, extension_;
  // Matched by index to project_.storedFiles and database.storedFileIds.
  std::vector<SupportFacts> stored_;
  std::wstring runtime_;  // the runtime executable the package is made from
  BuildClock clock_;
  BuildProgress progress_;
  std::optional<BuildSeed> seed_;  // outlives the build's records, which hash with it
  // The texts behind the path pointers given out by WriterOptions.
  std::vector<std::unique_ptr<std::wstring>> paths_;
};

}  // namespace

// The runtime used when the options name none: "Setup.exe" in the builder's own folder.
std::wstring DefaultRuntimePath() { return BuilderFolder() + L"Setup.exe"; }

Status BuildPackage(const BuildOptions& options, BuildReport& report, std::wstring& message) {
  // Results of an earlier build are cleared first. The message has to start empty, because
  // ArchiveFailed and SettleInputs fill in their general text only when it is.
  report = BuildReport{};
  message.clear();
  PackageJob job(options, report, message);
  return job.Run();
}

}  // namespace vel::builder
