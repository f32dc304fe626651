// The one table of the setup database's record types. Everything that knows a
// layout (reading, writing, the field constants of record_types.h, the
// builder and the inspect printer) is generated from it, so that none of them
// can drift apart.
//
// VEL_RECORD_TYPES(T, E) lists every type, parents before children:
//   T(id, "tag", parent) for a type with own fields, given by VEL_FIELDS_<id>(F)
//                        as F(Name, code) in stream order;
//   E(id, "tag", parent) for a type that adds no fields.
// "objt", the root, is not listed: it has no parent and no fields.
// Codes: 1 i32, 3 u32, 4 u64, 16 FILETIME, 9 record id, 10 list of record ids,
// 7 array of u32, 11 and 12 string, 13 list of strings, 14 localized text,
// 15 byte block.
#pragma once

// Action sequences and prerequisites.
#define VEL_FIELDS_aseq(F) F(Name, 11) F(Actions, 10) F(EventId, 3)
// Follows the three aseq fields, so PrereqFlags has index 3 and Condition index 7. Condition also
// occurs in a000, reqs, cmp9 and c000, each time at another index, so the constant must come from
// the record's own type.
#define VEL_FIELDS_preh(F) F(PrereqFlags, 3) F(CpuMask, 3) F(PlatformMask, 3) F(PlatformTest, 1) F(Condition, 11)

// The base action and the control actions.
#define VEL_FIELDS_a000(F)                                                                                  \
  F(ActionFlags, 3) F(CpuMask, 3) F(PlatformMask, 3) F(PlatformTest, 1) F(DescriptionId, 3) F(Name, 11)   \
  F(Condition, 11) F(Description, 14) F(Question, 14)
// The nine a000 fields come first, so Target is at index 9. A field added to a000 moves the own
// fields of every action type and changes the stream layout with them.
#define VEL_FIELDS_a001(F) F(Target, 9)
#define VEL_FIELDS_a002(F) F(Target, 9)
// The same layout as a001 and a002, yet it needs its own macro, because the generators form the
// macro name by pasting the type's id.
#define VEL_FIELDS_a006(F) F(Target, 9)

// User-interface actions.
#define VEL_FIELDS_a200(F) F(MessageStyle, 3) F(Timeout, 3) F(DefaultResult, 1)
#define VEL_FIELDS_a201(F) F(PageRef, 9) F(WaitFlags, 3)
// ButtonId shares index 10 with WaitFlags of a201, and codes 1 and 3 are both held as u32. Using
// one type's constant on the other's record would therefore return a value without any failure.
#define VEL_FIELDS_a202(F) F(PageRef, 9) F(ButtonId, 1)
#define VEL_FIELDS_a203(F) F(TargetRef, 9) F(Text, 14) F(Operation, 1) F(Argument, 1)
#define VEL_FIELDS_a207(F) F(OptionName, 11) F(RequestedState, 1)
// SymbolName is at index 13 here but at 9 in a213. Index 9 of this record is a localized text, so
// reading it through the a213 constant asks the variant for the wrong alternative and fails.
#define VEL_FIELDS_a212(F) F(FilterOrPrompt, 14) F(Subfolder, 14) F(DialogKind, 1) F(FileDialogFlags, 3) F(SymbolName, 11)
#define VEL_FIELDS_a213(F) F(SymbolName, 11) F(Value, 14)
#define VEL_FIELDS_a214(F) F(SearchFlags, 3) F(ResultSymbol, 11) F(FileName, 14) F(FolderList, 14)

// Extension calls, downloads and programs.
#define VEL_FIELDS_a208(F) F(FunctionName, 11) F(Argument, 11)
#define VEL_FIELDS_a209(F) F(DownloadFlags, 3) F(Address, 11) F(TargetFile, 11)
// RegistryRoot has code 1, so Get returns it as int32_t although the variant holds a uint32_t.
#define VEL_FIELDS_a211(F) F(Program, 11) F(Arguments, 11) F(ValueName, 11) F(RegistryRoot, 1)
// Base layout of a205, a206 and a210: its three fields take indexes 9 to 11, and the own fields of
// those types start at 12. Such records also pass a cast to a215.
#define VEL_FIELDS_a215(F) F(WaitTime, 3) F(ShowMode, 1) F(SecondProcess, 11)
#define VEL_FIELDS_a205(F) F(ScriptText, 11) F(WorkingFolder, 11) F(ScriptKind, 1)
// StoredFileRef holds a 64-bit record id, not a pointer, and 0 means none. It is at index 16, the
// last of 17 fields.
#define VEL_FIELDS_a206(F) F(Program, 11) F(WorkingFolder, 11) F(Arguments, 11) F(Verb, 11) F(StoredFileRef, 9)
#define VEL_FIELDS_a210(F) F(UninstallMode, 1) F(UninstallFlags, 3) F(ProductKey, 11) F(ExtraArguments, 11)

// Variables.
#define VEL_FIELDS_symb(F) F(Number, 3) F(SymbolFlags, 3) F(Name, 11) F(Value, 14) F(Value64, 14)

// The product and what describes it as a whole.
#define VEL_FIELDS_inst(F)                                                                                   \
  F(MainSequence, 9) F(ExecuteSequence, 9) F(ProductFlags, 3) F(DefaultRebootOption, 1) F(FatalFailures, 3) \
  F(VersionLow, 3) F(VersionHigh, 3) F(UninstallValues, 11) F(ProcessList, 11) F(ProductKeyName, 11)         \
  F(LogName, 11) F(DownloadUrl, 11) F(MainArchivePath, 11) F(Components, 10) F(InstallScope, 1)              \
  F(RequiredRights, 3) F(PerUserMask, 3) F(InstalledBy, 11)
// The screen minimums have code 1 and read as signed, while MinMemoryMb has code 3 and reads as
// unsigned; a comparison must use matching types.
#define VEL_FIELDS_reqs(F)                                                                                \
  F(Condition, 11) F(FailureText, 14) F(CpuMask, 3) F(PlatformMask, 3) F(PlatformTest, 1)                 \
  F(MinScreenWidth, 1) F(MinScreenHeight, 1) F(MinColorBits, 1) F(MinMemoryMb, 3)
#define VEL_FIELDS_pres(F) F(Prerequisites, 10)
#define VEL_FIELDS_stof(F) F(FileName, 11) F(ExtractedPath, 11)
// StateIfFalse (index 14) comes before StateIfTrue (15). Both have code 1, so swapping them would
// still compile and pass the count checks, but would exchange the two values of every stored
// component. Children holds 64-bit record ids, whereas Languages holds plain 32-bit numbers.
#define VEL_FIELDS_cmp9(F)                                                                                   \
  F(Name, 11) F(Folder, 11) F(Condition, 11) F(PackagePath, 11) F(Title, 14) F(Description, 14)             \
  F(Children, 10) F(Languages, 7) F(ComponentFlags, 3) F(CpuMask, 3) F(PlatformMask, 3) F(PlatformTest, 1)  \
  F(Size1, 4) F(Size2, 4) F(StateIfFalse, 1) F(StateIfTrue, 1) F(Selection, 1) F(ComponentInstalled, 1)
// Extends cmp9, so its own fields run from index 18 to 24, and a cast to cmp9 accepts an asm9
// record as well. AssemblyIdentity is a string like its neighbours, but its constant is a
// Field<12>, a different type from Field<11>.
#define VEL_FIELDS_asm9(F)                                                                                   \
  F(ManifestRef, 9) F(CatalogRef, 9) F(KeyToken, 4) F(AssemblyIdentity, 12) F(StoreKey, 11) F(PolicyKey, 11) \
  F(AssemblyFiles, 10)
#define VEL_FIELDS_lang(F) F(LangId, 3) F(LangFlags, 3) F(FullName, 11) F(ShortName, 11)
#define VEL_FIELDS_cust(F)                                                                                   \
  F(CustKeyPath, 11) F(ValueName1, 11) F(ValueName2, 11) F(ValueName3, 11) F(CustFlags, 3)                  \
  F(CustRegistryView, 1) F(CustResolvedView, 1)

// Tracked paths and wizard pages.
#define VEL_FIELDS_fsta(F) F(OwnerRun, 9) F(ItemRef, 9) F(TrackState, 1) F(Path, 11) F(TargetPath, 11)
#define VEL_FIELDS_dlg(F) F(Controls, 10) F(Events, 10) F(DialogId, 3) F(Position, 1)

// Install items.
#define VEL_FIELDS_insi(F) F(ComponentRefs, 10) F(InstallAction, 1) F(RemoveAction, 1) F(InstallState, 1) F(ItemFlags, 3)
// The five insi fields come first in each install item, so ParentRef is at index 5 and FolderFlags
// at 9.
#define VEL_FIELDS_fldr(F) F(ParentRef, 9) F(FolderSymbol, 11) F(FolderPath, 11) F(SourcePath, 11) F(FolderFlags, 3)
// Twenty own fields after the five of insi give 25, from FolderRef at index 5 to Digest at 24.
// TargetPath is at index 14 here but at 4 in fsta, which does not derive from insi.
#define VEL_FIELDS_file(F)                                                                                   \
  F(FolderRef, 9) F(TrackedRef, 9) F(ByteSize, 4) F(FileAttributes, 3) F(FileFlags, 3)                      \
  F(RegistrationKind, 1) F(RegistrationOrder, 1) F(TargetName, 14) F(AuthoredName, 11) F(TargetPath, 11)    \
  F(FontTitle, 11) F(AppPathValue, 11) F(InstallCommand, 11) F(BackupPath, 11) F(SourceName, 11)            \
  F(CreationTime, 16) F(LastWriteTime, 16) F(FileProductVersion, 4) F(FileVersion, 4) F(Digest, 15)
// IconIndex has code 1 so that negative values survive: a stored 0xFFFFFFFB reads as -5.
#define VEL_FIELDS_shct(F)                                                                                   \
  F(FolderRef, 9) F(IconFileRef, 9) F(ShortcutName, 14) F(ShortcutDescription, 14) F(Arguments, 14)         \
  F(LinkTarget, 11) F(WorkingDirectory, 11) F(ShortcutPath, 11) F(IconIndex, 1) F(ShowCommand, 1)            \
  F(ShortcutFlags, 3)
// Shared base of regv, iniv and evar. With the insi fields it fills indexes 0 to 9, so code that
// casts to sysx can use ItemName and ValueText for all three.
#define VEL_FIELDS_sysx(F) F(SysFlags, 3) F(ListSeparator, 3) F(ItemName, 14) F(ValueText, 14) F(PreInstallValue, 11)
#define VEL_FIELDS_regk(F) F(KeySymbol, 11) F(KeyPath, 11) F(RegistryView, 1) F(ResolvedView, 1)
#define VEL_FIELDS_regv(F) F(KeyRef, 9) F(ValueType, 3) F(PreInstallType, 3)
#define VEL_FIELDS_iniv(F) F(IniFile, 14) F(IniSection, 14)
// PreInstallType is at index 10 here but at 12 in regv, where KeyRef and ValueType come before it;
// the constants are not interchangeable.
#define VEL_FIELDS_evar(F) F(PreInstallType, 3)
// These take indexes 5 to 8, so the own fields of svc start at 9 and its FailureActions count is
// at 23.
#define VEL_FIELDS_svca(F) F(ServiceName, 11) F(StartArguments, 11) F(InstallOps, 3) F(RemoveOps, 3)
// The last field counts the failure actions that follow the record in the stream.
#define VEL_FIELDS_svc(F)                                                                                    \
  F(ProgramFileRef, 9) F(ProgramPath, 11) F(LoadOrderGroup, 11) F(Dependencies, 11) F(AccountName, 11)      \
  F(AccountPassword, 11) F(ServiceType, 3) F(StartType, 3) F(ErrorControl, 3) F(DisplayName, 14)            \
  F(ServiceDescription, 14) F(RebootMessage, 14) F(FailureCommand, 11) F(ResetPeriod, 3) F(FailureActions, 3)

// Dialog controls.
#define VEL_FIELDS_c000(F) F(ControlId, 3) F(ControlFlags, 3) F(Symbol, 11) F(Condition, 11)
// The four c000 fields come first, which puts OptionRef at index 4 and the two values at 5 and 6.
#define VEL_FIELDS_c003(F) F(OptionRef, 9) F(CheckedValue, 11) F(UncheckedValue, 11)
#define VEL_FIELDS_c005(F) F(Values, 13)
#define VEL_FIELDS_c006(F) F(Values, 13)
// OptionRef is at index 4 as in c003, but index 5 is Value here and CheckedValue there, both
// strings, so a mix-up of the constants goes unnoticed.
#define VEL_FIELDS_c009(F) F(OptionRef, 9) F(Value, 11)
#define VEL_FIELDS_c010(F) F(DisplayMode, 1)
#define VEL_FIELDS_c016(F) F(TextResourceId, 3)

// Order matters: each generated struct inherits from its parent's, and each descriptor takes the
// address of its parent's, so a parent listed later would not compile. That is why a215 stands
// before a205. An E type takes over its parent's field count: a115 has the nine fields of a000
// through a005. Moving a type from E to T needs a VEL_FIELDS macro for its id, and the own fields
// it gains also shift those of any child type.
#define VEL_RECORD_TYPES(T, E)                                                                             \
  T(aseq, "aseq", objt) T(preh, "preh", aseq)                                                               \
  T(a000, "a000", objt) E(a005, "a005", a000)                                                               \
  T(a001, "a001", a000) T(a002, "a002", a000) T(a006, "a006", a000)                                         \
  T(a200, "a200", a000) T(a201, "a201", a000) T(a202, "a202", a000) T(a203, "a203", a000)                   \
  T(a207, "a207", a000) T(a208, "a208", a000) T(a209, "a209", a000) T(a211, "a211", a000)                   \
  T(a212, "a212", a000) T(a213, "a213", a000) T(a214, "a214", a000) T(a215, "a215", a000)                   \
  T(a205, "a205", a215) T(a206, "a206", a215) T(a210, "a210", a215)                                         \
  E(a003, "a003", a000) E(a004, "a004", a000) E(a100, "a100", a000) E(a101, "a101", a000)                   \
  E(a102, "a102", a000) E(a104, "a104", a000) E(a105, "a105", a000) E(a106, "a106", a000)                   \
  E(a107, "a107", a000) E(a108, "a108", a000) E(a109, "a109", a000) E(a110, "a110", a000)                   \
  E(a111, "a111", a000) E(a112, "a112", a000) E(a113, "a113", a000) E(a114, "a114", a000)                   \
  E(a125, "a125", a000) E(a126, "a126", a000) E(a127, "a127", a000) E(a128, "a128", a000)                   \
  E(a129, "a129", a000) E(a130, "a130", a000) E(a131, "a131", a000) E(a132, "a132", a000)                   \
  E(a133, "a133", a000) E(a134, "a134", a000) E(a135, "a135", a000) E(a136, "a136", a000)                   \
  E(a137, "a137", a000) E(a138, "a138", a000) E(a139, "a139", a000) E(a141, "a141", a000)                   \
  E(a142, "a142", a000) E(a143, "a143", a000) E(a144, "a144", a000) E(a145, "a145", a000)                   \
  E(a204, "a204", a000)                                                                                     \
  E(a115, "a115", a005) E(a116, "a116", a005) E(a117, "a117", a005) E(a118, "a118", a005)                   \
  E(a119, "a119", a005) E(a120, "a120", a005) E(a121, "a121", a005) E(a122, "a122", a005)                   \
  E(a123, "a123", a005) E(a124, "a124", a005)                                                               \
  T(symb, "symb", objt) T(inst, "inst", objt) T(reqs, "reqs", objt) T(pres, "pres", objt)                   \
  T(stof, "stof", objt) T(cmp9, "cmp9", objt) T(asm9, "asm9", cmp9) T(lang, "lang", objt)                   \
  T(cust, "cust", objt) T(fsta, "fsta", objt) T(dlg, "dlg ", objt)                                          \
  T(insi, "insi", objt) T(fldr, "fldr", insi) T(file, "file", insi) T(shct, "shct", insi)                   \
  T(sysx, "sysx", insi) T(regk, "regk", insi) T(regv, "regv", sysx) T(iniv, "iniv", sysx)                   \
  T(evar, "evar", sysx) T(svca, "svca", insi) T(svc, "svc ", svca)                                          \
  T(c000, "c000", objt) T(c003, "c003", c000) T(c005, "c005", c000) T(c006, "c006", c000)                   \
  T(c009, "c009", c000) T(c010, "c010", c000) T(c016, "c016", c000)                                         \
  E(c002, "c002", c000) E(c004, "c004", c000) E(c008, "c008", c000) E(c011, "c011", c000)                   \
  E(c012, "c012", c000) E(c013, "c013", c000) E(c014, "c014", c000) E(c015, "c015", c000)                   \
  E(c017, "c017", c000)
