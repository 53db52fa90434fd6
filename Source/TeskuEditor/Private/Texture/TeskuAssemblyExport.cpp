/*
 * Turns a retexture target into the GLB that gets uploaded, and digests an assembly into a string
 * that a later run can compare. A set assembly takes the one-mesh, one-atlas path and anything
 * else takes the single-mesh path; both report failure as an error value. The export collects the
 * parts afresh from the root, while the digest walks the parts it is handed. Both digest forms
 * share one walk and differ only in the function that supplies each part's text.
 */
#include "Texture/TeskuAssemblyExport.h"

#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Misc/SecureHash.h"
#include "Templates/Function.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuMaterialFingerprint.h"

namespace Tesku::Private::AssemblyExport
{
	/** Digest over each part's fingerprint, of the given form, and its place relative to the root. */
	FString AssemblyFingerprintWith(const FTeskuAssembly& Assembly, TFunctionRef<FString(const FTeskuMeshTarget&)> PartFingerprint);

	// Only the root of Given is read: the parts, name and atlas all come from a fresh collection,
	// so parts added or removed since the caller collected count as they are now.
	TValueOrError<FTeskuGlbExport, FTeskuError> ExportAssembly(const FTeskuAssembly& Given, bool bAutoUv, const FString& ObjectName)
	{
		TOptional<FTeskuAssembly> Assembly;
		if (AActor* Root = Given.Root.Get()) { Assembly = TeskuAssembly::CollectParts(Root); }
		// A dead root and a failed collection both leave Assembly unset, and testing that first
		// keeps the dereference valid.
		if (!Assembly || !TeskuAssembly::IsPrepared(*Assembly))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("'%s' is not a prepared assembly."), *ObjectName), TEXT("not_prepared")));
		}
		FTeskuGlbExportOptions Options;
		Options.Name = TeskuAssembly::DisplayName(*Assembly);
		Options.bAutoUv = bAutoUv;
		Options.bSingleSlot = true;
		Options.SingleSlotTexture = TeskuAssembly::AtlasTextureOf(*Assembly);
		const TArray<FTeskuGlbPart> Parts = TeskuAssembly::UploadParts(*Assembly);
		TValueOrError<FTeskuGlbExport, FTeskuError> Export = FTeskuGlbExporter::Export(Parts, Options);
		if (Export.HasError()) { return Export; }
		FTeskuGlbExport Result = Export.StealValue();
		const int32 PartCount = Assembly->Parts.Num();
		// Goes in at index 0 to stand ahead of the exporter's own notes. It counts all collected
		// parts, copies included.
		Result.Notes.Insert(FString::Printf(TEXT("Uploading %d parts as one mesh with one atlas."), PartCount), 0);
		// With 10 collected parts and 7 to upload, the note reports 3 copies.
		if (Parts.Num() < PartCount)
		{
			Result.Notes.Add(FString::Printf(TEXT("%d parts are copies of another part's mesh and share its atlas island, so they are uploaded once."),
				PartCount - Parts.Num()));
		}
		return MakeValue(MoveTemp(Result));
	}

	TValueOrError<FTeskuGlbExport, FTeskuError> ExportMesh(const FTeskuMeshTarget& Target, bool bAutoUv, const FString& ObjectName)
	{
		UStaticMesh* Mesh = Target.Mesh.Get();
		if (!Mesh) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("'%s' no longer exists."), *ObjectName), TEXT("not_found"))); }
		bool bUnwrapped = false;
		if (bAutoUv)
		{
			// Runs before the export so that the export reads the mesh with its new UVs. The
			// value, not mere success, decides whether the note below is added.
			TValueOrError<bool, FTeskuError> Unwrap = FTeskuGlbExporter::UnwrapInPlace(Mesh);
			if (Unwrap.HasError()) { return MakeError(Unwrap.StealError()); }
			bUnwrapped = Unwrap.GetValue();
		}
		FTeskuGlbExportOptions Options;
		Options.Name = ObjectName;
		Options.bAutoUv = bAutoUv;
		TValueOrError<FTeskuGlbExport, FTeskuError> Export = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh, Target.LiveComponent())}, Options);
		if (Export.HasValue() && bUnwrapped)
		{
			FTeskuGlbExport Result = Export.StealValue();
			Result.Notes.Add(FString::Printf(TEXT("%s had no UV map: it was unwrapped (XAtlas) and the UVs kept on the mesh."), *ObjectName));
			return MakeValue(MoveTemp(Result));
		}
		return Export;
	}
}

TValueOrError<FTeskuGlbExport, FTeskuError> TeskuTexture::ExportRetextureGlb(const TOptional<FTeskuAssembly>& Assembly, const FTeskuMeshTarget& Target,
	bool bAutoUv, const FString& ObjectName)
{
	using namespace Tesku::Private::AssemblyExport;
	return Assembly ? ExportAssembly(*Assembly, bAutoUv, ObjectName) : ExportMesh(Target, bAutoUv, ObjectName);
}

FString TeskuTexture::AssemblyFingerprint(const FTeskuAssembly& Assembly)
{
	return Tesku::Private::AssemblyExport::AssemblyFingerprintWith(Assembly, [](const FTeskuMeshTarget& Target) { return Target.MaterialFingerprint(); });
}

bool TeskuTexture::MatchesKeptAssemblyFingerprint(const FString& Kept, const FTeskuAssembly& Assembly)
{
	using namespace Tesku::Private::AssemblyExport;
	if (Kept.IsEmpty()) { return false; }
	// The current form is tried first, so the earlier one is computed only on a mismatch.
	if (Kept.Equals(AssemblyFingerprint(Assembly), ESearchCase::IgnoreCase)) { return true; }
	// Kept by an earlier build: its parts' fingerprints were all of the earlier form.
	return Kept.Equals(AssemblyFingerprintWith(Assembly, [](const FTeskuMeshTarget& Target)
	{
		return TeskuTexture::EarlierMaterialFingerprintOf(Target.Mesh.Get(), Target.CurrentMaterials());
	}), ESearchCase::IgnoreCase);
}

// The texts are joined in the order of Parts, so the same parts in another order give another
// digest.
FString Tesku::Private::AssemblyExport::AssemblyFingerprintWith(const FTeskuAssembly& Assembly, TFunctionRef<FString(const FTeskuMeshTarget&)> PartFingerprint)
{
	const bool bRootAlive = Assembly.Root.IsValid();
	const FTransform RootTransform = TeskuAssembly::RootTransformOf(Assembly);
	FString Text;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		const FTeskuMeshTarget Target = Part.AsTarget();
		Text += PartFingerprint(Target);
		const UStaticMeshComponent* Component = Target.LiveComponent();
		// With no rotation or scale, a part at X 150 under a root at X 100 adds 50, and still 50
		// after both move by 1000. Without a live component or root, the part adds its fingerprint
		// alone.
		if (Component && bRootAlive) { Text += Component->GetComponentTransform().GetRelativeTransform(RootTransform).ToString(); }
	}
	return TeskuTexture::Md5Hex(Text);
}

FString TeskuTexture::Md5Hex(const FString& Text)
{
	// Stored fingerprints were made from this byte form; changing it would read every asset as changed.
	TArray<uint8> Bytes;
	Bytes.Reserve(Text.Len());
	// "Aé" becomes the bytes 65 and 63; a character stored as a surrogate pair becomes two 63s.
	for (const TCHAR Unit : Text) { Bytes.Add(uint16(Unit) <= 127 ? uint8(Unit) : uint8('?')); }
	return FMD5::HashBytes(Bytes.GetData(), Bytes.Num());
}
