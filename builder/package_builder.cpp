#include "builder/package_builder.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "builder/build_inputs.h"
#include "builder/database_builder.h"
#include "builder/extension_image.h"
#include "builder/file_bytes.h"
#include "builder/icon_file.h"
#include "builder/output_clash.h"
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
#include "runtime/handles.h"

namespace vel::builder {
namespace {

// The package of the files outside the components' own packages.
constexpr ptrdiff_t kMainPackage = -1;

std::wstring ErrorSuffix(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}
std::wstring NameOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Creates the folder and its missing parents.
DWORD EnsureFolder(const std::wstring& folder) {
  if (folder.empty()) return 0;
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != L'\\' && folder[i] != L'/') continue;
    std::wstring prefix = folder.substr(0, i);
    if (prefix.empty() || prefix.back() == L':' || GetFileAttributesW(prefix.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
  }
  return 0;
}

// The folder that takes every output until the build is complete; removed with
// whatever is left in it.
class StagingFolder {
 public:
  ~StagingFolder() {
    if (path_.empty()) return;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") DeleteFileW((path_ + name).c_str());
      } while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
  }
  DWORD Create(const std::wstring& besides) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      wchar_t name[48];
      swprintf(name, 48, L".velbuild-%08lX-%u\\", GetCurrentProcessId(), attempt);
      std::wstring path = besides + name;
      if (CreateDirectoryW(path.c_str(), nullptr)) {
        path_ = path;
        return 0;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
    }
    return ERROR_ALREADY_EXISTS;
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The support files and stored files with their facts; missing ones are named.
struct SupportFacts {
  std::wstring path;
  FileFacts facts;
  bool present = false;
};

DWORD ScanSupport(const Project& project, const SupportFile& file, const wchar_t* what, SupportFacts& out,
                  std::wstring& message) {
  if (file.path.empty()) return 0;
  out.path = ProjectPath(project, file.path);
  DWORD attributes = GetFileAttributesW(out.path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    message = Located(project, file.pos, std::wstring(what) + L" '" + file.path + L"' is a folder");
    return ERROR_DIRECTORY;
  }
  if (DWORD error = ReadFileFacts(out.path, out.facts)) {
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
  return kTagLzma2;
}

std::vector<uint8_t> VersionResourceFor(const Project& project) {
  const ProductSpec& p = project.product;
  VersionBlockSpec block;
  for (int i = 0; i < 4; ++i) block.fileVersion[i] = block.productVersion[i] = p.versionParts[i];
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

class PackageJob {
 public:
  PackageJob(const BuildOptions& options, BuildReport& report, std::wstring& message)
      : options_(options), report_(report), message_(message) {}

  // The steps in their order: each fills the message when it fails.
  DWORD Run() {
    runtime_ = options_.runtimePath.empty() ? DefaultRuntimePath() : options_.runtimePath;
    const std::wstring& runtime = runtime_;
    if (DWORD error = ReadProject(runtime)) return error;
    const FileSource source = SourceOfFiles();
    DatabaseBuild database;
    std::vector<uint8_t> setupDat;
    if (DWORD error = MakeDatabase(source, database, setupDat)) return error;
    StubResources resources;
    if (DWORD error = MakeResources(resources)) return error;
    const std::wstring outputFolder = FolderOf(options_.outputPath);
    StagingFolder staging;
    std::wstring stub;
    if (DWORD error = StageRuntime(runtime, resources, outputFolder, staging, stub)) return error;
    if (options_.stubOnly) return PlaceStubOnly(stub, outputFolder);
    if (!options_.preparedStub.empty()) {
      if (DWORD error = CheckPreparedStub(stub, options_.preparedStub, message_)) return error;
      stub = options_.preparedStub;
    }
    std::vector<std::wstring> volumes;
    if (DWORD error = WriteArchives(runtime, staging, stub, source, database, setupDat, volumes)) return error;
    report_.fileCount = files_.size();
    return MoveIntoPlace(volumes, outputFolder);
  }

 private:
  // The project, its payload, support and stored files, the settled inputs
  // and the progress's totals.
  DWORD ReadProject(const std::wstring& runtime) {
    if (DWORD error = LoadProjectFile(options_.projectPath, project_, message_)) return error;
    if (DWORD error = CollectPayload(project_, files_, message_)) return error;
    if (DWORD error = ScanSupport(project_, project_.readme, L"readme", readme_, message_)) return error;
    if (DWORD error = ScanSupport(project_, project_.icon, L"icon", icon_, message_)) return error;
    if (DWORD error = ScanExtensionLibrary()) return error;
    for (const StoredFileSpec& s : project_.storedFiles) {
      SupportFacts facts;
      if (DWORD error = ScanSupport(project_, {s.source, s.pos}, L"stored file", facts, message_)) return error;
      stored_.push_back(std::move(facts));
    }
    if (DWORD error = SettleInputs(runtime)) return error;
    progress_.filesScanned = files_.size() + stored_.size();
    for (const PayloadFile& f : files_) progress_.bytesTotal += f.facts.size;
    for (const SupportFacts& s : stored_) progress_.bytesTotal += s.facts.size;
    Report(0);
    return 0;
  }

  // The extension library: there, and a library the setup can load.
  DWORD ScanExtensionLibrary() {
    const SupportFile& library = project_.extensionLibrary;
    if (DWORD error = ScanSupport(project_, library, L"extension library", extension_, message_)) return error;
    if (!extension_.present) return 0;
    const std::wstring problem = ExtensionImageProblem(extension_.path);
    if (problem.empty()) return 0;
    message_ = Located(project_, library.pos, L"extension library '" + library.path + L"' " + problem);
    return ERROR_BAD_EXE_FORMAT;
  }

  bool HasMainFiles() const {
    return std::any_of(files_.begin(), files_.end(), [&](const PayloadFile& f) { return !InOwnPackage(project_, f); });
  }

  // Where the files outside the components' own packages travel.
  FileSource SourceOfFiles() const {
    if (project_.archive.placement == ArchivePlacement::Web) return FileSource::WebArchive;
    if (project_.archive.placement == ArchivePlacement::Separate && HasMainFiles()) return FileSource::SpannedArchive;
    return FileSource::OwnArchive;
  }

  // The database records and their "Setup.dat" stream.
  DWORD MakeDatabase(FileSource source, DatabaseBuild& database, std::vector<uint8_t>& setupDat) {
    RegisterRecordTypes();
    if (DWORD error = BuildDatabase(project_, files_, source, database, message_))
      return error;
    report_.recordCount = database.database->recordCount;
    if (DWORD error = SerializeDatabase(*database.database, clock_.time, setupDat)) {
      message_ = L"cannot write the setup database" + ErrorSuffix(error);
      return error;
    }
    return 0;
  }

  // The resource container, version resource and icons of the runtime copy.
  DWORD MakeResources(StubResources& resources) {
    std::wstring containerProblem;
    if (DWORD error = BuildProductContainer(project_, resources.container, containerProblem)) {
      message_ = (containerProblem.empty() ? L"cannot build the resource container" : containerProblem) + ErrorSuffix(error);
      return error;
    }
    resources.version = VersionResourceFor(project_);
    resources.versionLanguage = project_.languages.front().id;
    if (icon_.present) {
      if (DWORD error = ReadIcon(icon_.path, project_.icon.pos, project_.icon.path, resources.icons)) return error;
    }
    for (const ContainerFileSpec& spec : project_.icons) {
      std::vector<IconImage> images;
      if (DWORD error = ReadIcon(ProjectPath(project_, spec.source), spec.pos, spec.source, images)) return error;
      resources.iconGroups.emplace_back(spec.id, std::move(images));
    }
    return 0;
  }

  // An icon file's images; a failure is located at the key that named it.
  DWORD ReadIcon(const std::wstring& path, SourcePos pos, const std::wstring& shown, std::vector<IconImage>& images) {
    std::vector<uint8_t> bytes;
    std::wstring problem;
    DWORD error = ReadWholeFile(path, bytes);
    if (!error) error = ParseIconFile(bytes, images, problem);
    if (error) {
      message_ = Located(project_, pos, L"icon '" + shown + L"' " +
                                            (problem.empty() ? L"cannot be read" + ErrorSuffix(error) : problem));
    }
    return error;
  }

  // The staging folder beside the output and in it the runtime copy with the
  // product's resources.
  DWORD StageRuntime(const std::wstring& runtime, const StubResources& resources, const std::wstring& outputFolder,
                     StagingFolder& staging, std::wstring& stub) {
    DWORD folderError = EnsureFolder(outputFolder);
    if (DWORD error = folderError ? folderError : staging.Create(outputFolder)) {
      message_ = options_.outputPath + L": cannot create a temporary folder beside the output" + ErrorSuffix(error);
      return error;
    }
    stub = staging.path() + L"runtime.exe";
    if (!CopyFileW(runtime.c_str(), stub.c_str(), FALSE)) {
      DWORD error = GetLastError();
      message_ = runtime + L": cannot copy the runtime executable" + ErrorSuffix(error);
      return error;
    }
    SetFileAttributesW(stub.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::wstring problem;
    if (DWORD error = ApplyStubResources(stub, resources, problem)) {
      message_ = runtime + L": " + problem + ErrorSuffix(error);
      return error;
    }
    return 0;
  }

  // The archive appended to the runtime copy (with the payload unless it goes
  // to separate volumes or to a web server), the separate or downloaded
  // archive of the payload, and the components' own packages; the names of
  // every volume written.
  DWORD WriteArchives(const std::wstring& runtime, const StagingFolder& staging, const std::wstring& stub,
                      FileSource source, const DatabaseBuild& database, const std::vector<uint8_t>& setupDat,
                      std::vector<std::wstring>& volumes) {
    std::vector<uint8_t> buffer(kPayloadChunk);
    ArchiveWriterOptions main = WriterOptions(staging.path() + NameOf(options_.outputPath));
    main.stubPath = stub.c_str();
    if (source != FileSource::OwnArchive) main.volumeSizeLimit = 0;
    ArchiveWriterPtr writer;
    if (DWORD error = CreateArchiveWriter(main, writer)) {
      message_ = runtime + L": cannot start the archive" +
                 (error == ERROR_BAD_FORMAT ? std::wstring(L": the executable cannot carry an archive") : L"") +
                 ErrorSuffix(error);
      return error;
    }
    if (DWORD error = AddLeadingEntries(*writer, database, setupDat, buffer)) return error;
    if (source != FileSource::OwnArchive) {
      if (DWORD error = FinishArchiveWriter(*writer, &volumes)) return ArchiveFailed(error);
      writer.reset();
      if (HasMainFiles()) {
        const bool web = source == FileSource::WebArchive;
        ArchiveWriterOptions payload = WriterOptions(staging.path() + (web ? kWebMainArchiveName : L"Disk0001.vez"));
        if (web) payload.setValue = database.productId;
        if (DWORD error = CreateArchiveWriter(payload, writer)) return ArchiveFailed(error);
      }
    }
    if (writer) {
      if (DWORD error = AddPayload(*writer, database, buffer, kMainPackage)) return error;
      if (DWORD error = FinishArchive(*writer, volumes)) return error;
    }
    for (size_t c = 0; c < project_.components.size(); ++c) {
      if (DWORD error = WriteComponentPackage(staging, database, c, buffer, volumes)) return error;
    }
    return 0;
  }

  DWORD FinishArchive(ArchiveWriter& writer, std::vector<std::wstring>& volumes) {
    std::vector<std::wstring> last;
    if (DWORD error = FinishArchiveWriter(writer, &last)) return ArchiveFailed(error);
    volumes.insert(volumes.end(), last.begin(), last.end());
    return 0;
  }

  // "<Name>.vez" with the files of a component that has its own package (and
  // any); the component's id is the archive id the runtime expects of it.
  DWORD WriteComponentPackage(const StagingFolder& staging, const DatabaseBuild& database, size_t component,
                              std::vector<uint8_t>& buffer, std::vector<std::wstring>& volumes) {
    const ComponentSpec& spec = project_.components[component];
    if (!(spec.flags & kComponentOwnPackage)) return 0;
    if (std::none_of(files_.begin(), files_.end(), [&](const PayloadFile& f) { return f.component == component; }))
      return 0;
    ArchiveWriterOptions options = WriterOptions(staging.path() + spec.name + kComponentPackageSuffix);
    options.volumeSizeLimit = 0;
    options.setValue = database.componentIds[component];
    ArchiveWriterPtr writer;
    if (DWORD error = CreateArchiveWriter(options, writer)) return ArchiveFailed(error);
    if (DWORD error = AddPayload(*writer, database, buffer, static_cast<ptrdiff_t>(component))) return error;
    return FinishArchive(*writer, volumes);
  }

  std::function<void(uint64_t)> ChunkReporter() {
    return [this](uint64_t bytes) { Report(bytes); };
  }

  // "Setup.dat", the icon, the readme and the stored files, in the order the
  // runtime reads them forward. Both support entries are always present; an
  // empty one stands for a support file the project does not have.
  DWORD AddLeadingEntries(ArchiveWriter& writer, const DatabaseBuild& database, const std::vector<uint8_t>& setupDat,
                          std::vector<uint8_t>& buffer) {
    EntryHeader datHeader{};
    datHeader.id = kEntrySetupDatabase;
    datHeader.dataSize = setupDat.size();
    datHeader.creationTime = datHeader.lastWriteTime = clock_.time;
    datHeader.attributes = FILE_ATTRIBUTE_NORMAL;
    if (DWORD error = AddArchiveData(writer, datHeader, setupDat.data(), setupDat.size())) return ArchiveFailed(error);
    if (DWORD error = AddSupport(writer, kEntrySetupIcon, icon_, project_.icon.path, buffer)) return error;
    if (DWORD error = AddSupport(writer, kEntryReadme, readme_, project_.readme.path, buffer)) return error;
    if (extension_.present) {
      if (DWORD error = AddSupport(writer, kEntryExtension, extension_, project_.extensionLibrary.path, buffer))
        return error;
    }
    const std::function<void(uint64_t)> chunkDone = ChunkReporter();
    for (size_t i = 0; i < stored_.size(); ++i) {
      if (DWORD error = AddPayloadEntry(writer, database.storedFileIds[i], stored_[i].path, stored_[i].facts,
                                        project_.storedFiles[i].source, buffer, message_, chunkDone))
        return error;
    }
    return 0;
  }

  // The product's files of one package: those outside the components' own
  // packages (kMainPackage), or those of the component with that index.
  DWORD AddPayload(ArchiveWriter& writer, const DatabaseBuild& database, std::vector<uint8_t>& buffer,
                   ptrdiff_t package) {
    const std::function<void(uint64_t)> chunkDone = ChunkReporter();
    for (size_t i = 0; i < files_.size(); ++i) {
      const PayloadFile& f = files_[i];
      const ptrdiff_t own = InOwnPackage(project_, f) ? static_cast<ptrdiff_t>(f.component) : kMainPackage;
      if (own != package) continue;
      if (f.contentKept) {
        if (DWORD error = AddArchiveData(writer, EntryHeaderFor(database.fileIds[i], f.facts), f.content.data(), f.content.size()))
          return ArchiveFailed(error);
        Report(f.facts.size);
      } else if (DWORD error = AddPayloadEntry(writer, database.fileIds[i], f.sourcePath, f.facts,
                                               project_.displayPath + L": " + f.authoredName, buffer, message_,
                                               chunkDone)) {
        return error;
      }
      report_.payloadBytes += f.facts.size;
    }
    return 0;
  }

  // Every time, order and generated value of the package follows from the
  // inputs: the clock, the files' times, the package code when the project
  // gives none, and the seed of everything drawn at random afterwards.
  DWORD SettleInputs(const std::wstring& runtime) {
    if (DWORD error = ReadSourceDateEpoch(clock_, message_)) return error;
    std::vector<InputFile> support;
    for (SupportFacts* s : {&readme_, &icon_, &extension_})
      if (s->present) support.push_back({s->path, &s->facts});
    for (SupportFacts& s : stored_) support.push_back({s.path, &s.facts});
    Sha1Digest digest{};
    if (DWORD error = DigestBuildInputs(project_, runtime, files_, support, clock_, digest, message_)) {
      if (message_.empty()) message_ = L"cannot digest the build's inputs" + ErrorSuffix(error);
      return error;
    }
    if (!project_.product.packageCodeGiven) project_.product.packageCode = PackageCodeFromDigest(digest);
    seed_.emplace(SeedFromDigest(digest));
    return 0;
  }

  void Report(uint64_t bytesAdded) {
    progress_.bytesDone += bytesAdded;
    if (options_.progress) options_.progress(progress_);
  }

  ArchiveWriterOptions WriterOptions(const std::wstring& path) {
    paths_.push_back(std::make_unique<std::wstring>(path));
    ArchiveWriterOptions o;
    o.formatTag = FormatTag(project_.archive.format);
    o.level = project_.archive.level;
    o.path = paths_.back()->c_str();
    o.volumeSizeLimit = project_.archive.volumeSize;
    std::memcpy(o.packageCode, &project_.product.packageCode, 16);
    if (!project_.archive.password.empty()) {
      o.password = reinterpret_cast<const uint8_t*>(project_.archive.password.data());
      o.passwordLength = project_.archive.password.size();
      o.maskPassword = project_.archive.maskPassword;
    }
    return o;
  }

  DWORD ArchiveFailed(DWORD error) {
    if (message_.empty()) message_ = options_.outputPath + L": cannot write the archive" + ErrorSuffix(error);
    return error;
  }

  DWORD AddSupport(ArchiveWriter& writer, uint64_t id, const SupportFacts& support, const std::wstring& shown,
                   std::vector<uint8_t>& buffer) {
    if (!support.present) {
      EntryHeader empty{};
      empty.id = id;
      empty.attributes = kNoAttributes;
      if (DWORD error = AddArchiveData(writer, empty, nullptr, 0)) return ArchiveFailed(error);
      return 0;
    }
    return AddPayloadEntry(writer, id, support.path, support.facts, project_.displayPath + L": " + shown, buffer, message_);
  }

  DWORD PlaceStubOnly(const std::wstring& stub, const std::wstring& outputFolder) {
    std::wstring staged = FolderOf(stub) + NameOf(options_.outputPath);
    if (!MoveFileExW(stub.c_str(), staged.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DWORD error = GetLastError();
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

  DWORD MoveIntoPlace(const std::vector<std::wstring>& staged, const std::wstring& outputFolder) {
    std::vector<std::wstring> finals;
    for (const std::wstring& s : staged) finals.push_back(outputFolder + NameOf(s));
    const std::vector<BuildInput> inputs = Inputs();
    for (const std::wstring& f : finals) {
      if (const BuildInput* input = InputAtOutput(f, inputs)) {
        message_ = f + L": the output would replace " + input->what + L" '" + input->path + L"'; choose another output";
        return ERROR_FILE_EXISTS;
      }
    }
    for (size_t k = staged.size(); k-- > 0;) {
      if (!MoveFileExW(staged[k].c_str(), finals[k].c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        message_ = finals[k] + L": cannot move the finished file into place" + ErrorSuffix(error);
        return error;
      }
    }
    report_.outputs = finals;
    for (const std::wstring& f : finals) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &data))
        report_.packageBytes += static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
    return 0;
  }

  const BuildOptions& options_;
  BuildReport& report_;
  std::wstring& message_;
  Project project_;
  std::vector<PayloadFile> files_;
  SupportFacts readme_, icon_, extension_;
  std::vector<SupportFacts> stored_;
  std::wstring runtime_;  // the runtime executable the package is made from
  BuildClock clock_;
  BuildProgress progress_;
  std::optional<BuildSeed> seed_;  // outlives the build's records, which hash with it
  std::vector<std::unique_ptr<std::wstring>> paths_;
};

}  // namespace

std::wstring DefaultRuntimePath() {
  wchar_t self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  return FolderOf(std::wstring(self, n)) + L"Setup.exe";
}

DWORD BuildPackage(const BuildOptions& options, BuildReport& report, std::wstring& message) {
  report = BuildReport{};
  message.clear();
  PackageJob job(options, report, message);
  return job.Run();
}

}  // namespace vel::builder
