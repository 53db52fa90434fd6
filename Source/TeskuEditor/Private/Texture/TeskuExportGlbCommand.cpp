/*
 * Exports one mesh as GLB to a file under the project's Saved folder and describes the result as
 * JSON. The mesh is resolved first, then exported in memory, and the disk is touched once the
 * bytes exist, so a failed lookup or export leaves no file behind. The file name comes from the
 * mesh's own name, reduced to something the file system accepts.
 */
#include "Texture/TeskuExportGlbCommand.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExport.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"
#include "Texture/TeskuAssemblyExport.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuSavedJson.h"

FString TeskuTexture::ExportsFolder()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("exports")));
}

FString TeskuTexture::ExportFileName(const FString& MeshName)
{
	FString Safe = FTeskuStorage::SafeFileName(MeshName.TrimStartAndEnd());
	// A name made only of replaced characters and dots says nothing and may hide a folder step.
	bool bUsable = false;
	// One letter or digit is enough to keep the name.
	for (const TCHAR Char : Safe) { bUsable = bUsable || FChar::IsAlnum(Char); }
	// Emptiness is tested on the caller's text, so whatever SafeFileName returns for an empty name
	// is not used.
	if (MeshName.TrimStartAndEnd().IsEmpty() || !bUsable) { Safe = TEXT("mesh"); }
	return Safe + TEXT(".glb");
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::ExportGlbToSaved(const FString& ObjectName, const FString& AssetPath, const FString& ActorName,
	bool bAutoUv)
{
	TValueOrError<FTeskuMeshTarget, FTeskuError> Resolved = ResolveMeshTarget(ObjectName, AssetPath, ActorName, true);
	if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
	const FTeskuMeshTarget Target = Resolved.StealValue();
	UStaticMesh* Mesh = Target.Mesh.Get();
	// The target's mesh pointer can be null; the placeholder keeps the name usable for the export
	// and the file.
	const FString MeshName = Mesh ? Mesh->GetName() : FString(TEXT("mesh"));

	// Exactly what a single-mesh retexture sends.
	TValueOrError<FTeskuGlbExport, FTeskuError> Exported = ExportRetextureGlb(TOptional<FTeskuAssembly>(), Target, bAutoUv, MeshName);
	if (Exported.HasError()) { return MakeError(Exported.StealError()); }
	const FTeskuGlbExport& Export = Exported.GetValue();

	const FString Folder = ExportsFolder();
	const FString Path = FPaths::Combine(Folder, ExportFileName(MeshName));
	// Built ahead because the folder check and the write below report the same error.
	const FTeskuError WriteFailed = FTeskuError::Service(FString::Printf(TEXT("Could not write %s."), *Path), TEXT("write_failed"));
	// This runs before the folder is created, so a path that leaves the exports folder causes no
	// change on disk.
	if (!FTeskuFiles::IsInsideFolder(Path, Folder)) { return MakeError(WriteFailed); }
	IFileManager::Get().MakeDirectory(*Folder, true);
	if (!FTeskuFiles::WriteFileAtomically(Path, Export.Bytes)) { return MakeError(WriteFailed); }
	const int64 Written = IFileManager::Get().FileSize(*Path);

	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("file_path"), Path);
	// The size is read back from disk. FileSize gives -1 when it finds no file, and the maximum
	// turns that into 0.
	Answer->SetNumberField(TEXT("bytes"), (double)FMath::Max<int64>(Written, 0));
	Answer->SetNumberField(TEXT("triangles"), Export.Triangles);
	Answer->SetArrayField(TEXT("slots"), JsonStringArray(Export.Slots));
	Answer->SetArrayField(TEXT("blank_slots"), JsonStringArray(Export.BlankSlots));
	Answer->SetNumberField(TEXT("colour_textures"), Export.ColourTextures);
	Answer->SetBoolField(TEXT("centred"), Export.bCentred);
	Answer->SetBoolField(TEXT("unwrapped"), Export.bUnwrapped);
	Answer->SetArrayField(TEXT("notes"), JsonStringArray(Export.Notes));
	return MakeValue(Answer);
}
