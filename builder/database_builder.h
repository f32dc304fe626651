#pragma once
// The setup database of a project: the product record, languages, variables
// (the predefined ones and the project's), components, folders, files, stored
// files and the records the project writes directly, with ids derived from
// their names. The result is written as the "Setup.dat" stream.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/payload_files.h"
#include "builder/project_model.h"
#include "containers/object_store.h"
#include "runtime/status.h"

namespace vel::builder {

// Where the product's files travel (those of components with their own
// package aside); decides the product flags of the archive sources.
enum class FileSource { OwnArchive, SpannedArchive, WebArchive };

struct DatabaseBuild {
  DatabasePtr database;
  std::vector<uint64_t> fileIds;        // parallel to the payload files
  std::vector<uint64_t> storedFileIds;  // parallel to Project::storedFiles
  // The archive ids that the runtime expects of the downloaded main archive
  // and of the component packages: the records' ids.
  uint64_t productId = 0;
  std::vector<uint64_t> componentIds;   // parallel to Project::components
};

// Whether the file travels in its component's own package.
bool InOwnPackage(const Project& project, const PayloadFile& file);

// The record types must be registered (RegisterRecordTypes). message:
// "FILE:LINE:COLUMN: ..." for a problem of a record written directly.
Status BuildDatabase(const Project& project, const std::vector<PayloadFile>& files, FileSource source,
                    DatabaseBuild& out, std::wstring& message);

// The "Setup.dat" bytes of a built database, stamped with the build's time.
Status SerializeDatabase(SetupDatabase& database, uint64_t writeTime, std::vector<uint8_t>& bytes);

// Registers this system's record types once per process.
void RegisterRecordTypes();

// Folder texts split at backslashes; the ids of the folder records of a text.
uint64_t FolderRecordId(const std::wstring& folderText);

}  // namespace vel::builder
