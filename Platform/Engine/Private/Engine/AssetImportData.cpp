/*
 * Records which source files an asset was imported from, with a time stamp and label for each.
 * Names pass through SanitizeImportFilename when stored and ResolveImportFilename when read, both
 * based on the folder of the package that holds this object. A relative entry therefore still
 * resolves after the package and its sources have moved together.
 */
#include "EditorFramework/AssetImportData.h"

#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FAssetImportSourceFile, TEXT("/Script/Engine"),
	Struct.Property(TEXT("RelativeFilename"), &ThisStruct::RelativeFilename);
	Struct.Property(TEXT("Timestamp"), &ThisStruct::Timestamp);
	Struct.Property(TEXT("DisplayLabelName"), &ThisStruct::DisplayLabelName);
)

IMPLEMENT_STRUCT(FAssetImportInfo, TEXT("/Script/Engine"),
	Struct.Property(TEXT("SourceFiles"), &ThisStruct::SourceFiles);
)

IMPLEMENT_CLASS(UAssetImportData,
	Class.Property(TEXT("SourceData"), &ThisClass::SourceData);
)

namespace
{
	/** The folder of the package holding the import data, on disk; empty when it has none. */
	FString PackageFolderOnDisk(const UObject& Object)
	{
		const UPackage* Package = Object.GetPackage();
		FString Filename;
		if (!Package || !FPackageName::TryConvertLongPackageNameToFilename(Package->GetName(), Filename)) { return FString(); }
		return FPaths::GetPath(FPaths::ConvertRelativePathToFull(Filename));
	}

	FAssetImportSourceFile MakeSourceFile(const UAssetImportData& Data, const FString& AbsoluteFilename, const FString& Label)
	{
		FAssetImportSourceFile File;
		File.RelativeFilename = Data.SanitizeImportFilename(AbsoluteFilename);
		// The stamp is read through the full path, not the stored name. A missing file gives the
		// minimum date, and Timestamp then stays empty.
		const FDateTime Stamp = IFileManager::Get().GetTimeStamp(*AbsoluteFilename);
		if (Stamp != FDateTime::MinValue()) { File.Timestamp = Stamp.ToIso8601(); }
		File.DisplayLabelName = Label;
		return File;
	}
}

void UAssetImportData::Update(const FString& AbsoluteFilename)
{
	// Replaces the whole list, so entries added earlier through AddFileName are lost.
	SourceData.SourceFiles.Reset();
	SourceData.SourceFiles.Add(MakeSourceFile(*this, AbsoluteFilename, FString()));
}

void UAssetImportData::AddFileName(const FString& InPath, int32 Index, FString SourceFileLabel)
{
	if (Index < 0) { return; }
	// Fills gaps with empty entries: index 2 on an empty list makes three, with 0 and 1 blank. An
	// existing entry at the index is overwritten.
	if (SourceData.SourceFiles.Num() <= Index) { SourceData.SourceFiles.SetNum(Index + 1); }
	SourceData.SourceFiles[Index] = MakeSourceFile(*this, InPath, SourceFileLabel);
}

FString UAssetImportData::GetFirstFilename() const
{
	return SourceData.SourceFiles.IsEmpty() ? FString() : ResolveImportFilename(SourceData.SourceFiles[0].RelativeFilename);
}

TArray<FString> UAssetImportData::ExtractFilenames() const
{
	TArray<FString> Names;
	// Blank entries are kept, so positions here match those of ExtractDisplayLabels.
	for (const FAssetImportSourceFile& File : SourceData.SourceFiles) { Names.Add(ResolveImportFilename(File.RelativeFilename)); }
	return Names;
}

TArray<FString> UAssetImportData::ExtractDisplayLabels() const
{
	TArray<FString> Labels;
	for (const FAssetImportSourceFile& File : SourceData.SourceFiles) { Labels.Add(File.DisplayLabelName); }
	return Labels;
}

FString UAssetImportData::ResolveImportFilename(const FString& InRelativePath) const
{
	// Empty and absolute names need no folder and come back unchanged.
	if (InRelativePath.IsEmpty() || !FPaths::IsRelative(InRelativePath)) { return InRelativePath; }
	const FString Folder = PackageFolderOnDisk(*this);
	if (Folder.IsEmpty()) { return InRelativePath; }
	// Based on the package's folder and not the working directory: from a folder Content/Props,
	// the name ../Raw/Crate.fbx leads to Content/Raw/Crate.fbx.
	FString Full = FPaths::ConvertRelativePathToFull(Folder / InRelativePath);
	FPaths::CollapseRelativeDirectories(Full);
	return Full;
}

FString UAssetImportData::SanitizeImportFilename(const FString& InPath) const
{
	// A name that is already relative is taken to be in stored form, so passing it through again
	// changes nothing.
	if (InPath.IsEmpty() || FPaths::IsRelative(InPath)) { return InPath; }
	const FString Folder = PackageFolderOnDisk(*this);
	// A copy, because the path is rewritten in place; if that fails, the untouched input is
	// returned.
	FString Relative = InPath;
	// Kept relative only for files below the package's folder; others stay absolute.
	if (!Folder.IsEmpty() && FPaths::IsUnderDirectory(InPath, Folder) && FPaths::MakePathRelativeTo(Relative, *(Folder / TEXT("")))) { return Relative; }
	return InPath;
}
