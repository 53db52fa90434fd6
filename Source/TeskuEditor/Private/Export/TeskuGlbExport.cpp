// The upload GLB: the parts merged into one working copy, repaired and checked against the
// service's limits, written by the engine's glTF exporter from a transient mesh whose materials
// are proxies named after the slots, then read back with one base-colour image per slot.
#include "TeskuGlbExporter.h"

#include <atomic>
#include <limits>
#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Exporters/GLTFExporter.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMemory.h"
#include "IImageWrapper.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "Materials/MaterialInstanceConstant.h"
#include "MeshDescription.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/ITransaction.h"
#include "Misc/Paths.h"
#include "Options/GLTFExportOptions.h"
#include "Serialization/Archive.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshCompiler.h"
#include "StaticMeshOperations.h"
#include "TeskuGlbExportTesting.h"
#include "TeskuGlbWorkingCopy.h"
#include "TeskuLog.h"
#include "TeskuTextureInputChecks.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"
#include "Utilities/GLTFProxyMaterialUtilities.h"

namespace Tesku::Private::GlbExport
{
	constexpr int32 MaxMaterials = 64;
	constexpr int32 MaxColourTextures = 16;
	constexpr int32 RetextureTextureLimit = 4096;
	constexpr int32 TextureLimit = 8192;
	constexpr int64 MaxUploadBytes = 104857600;
	constexpr int32 UnwrapResolution = 1024;
	/** Smaller work is done in place: handing it to a worker would cost more than it saves. */
	constexpr int32 WorkerTriangles = 20000;
	constexpr int64 WorkerPixels = 1024 * 1024;
	/** A texture's bytes handed to the encoding worker in one step of the game thread: a few milliseconds' copy. */
	constexpr int64 PixelStepBytes = 8 << 20;
	/** A piece of the written file read back in one step of the game thread; files this large are read in pieces. */
	constexpr int64 ReadBackStepBytes = 8 << 20;
	/** A file and images of this many bytes are patched on a worker: their copies alone would take a frame's time. */
	constexpr int64 PatchWorkerBytes = 8 << 20;
	/** How often a worker looks whether the game thread's pass of the last step has ended. */
	constexpr double PassPollSeconds = 0.0005;
	/** A step of reading the working copy on the game thread: well within a frame. */
	constexpr double ReadStepSeconds = 0.004;

	std::atomic<int64> MeasuredSizeOverride{-1};
	int32 ReadStepElementsOverride = 0;

	TFunction<void()>& BeforeWorkHook()
	{
		static TFunction<void()> Hook;
		return Hook;
	}

	TFunction<void()>& BetweenReadStepsHook()
	{
		static TFunction<void()> Hook;
		return Hook;
	}

	TFunction<void()>& BetweenPixelStepsHook()
	{
		static TFunction<void()> Hook;
		return Hook;
	}

	/** One step of reading the working copy; true when more is left. */
	bool ReadStep(FTeskuGlbWorkingCopy& Copy)
	{
		const bool bOneStep = ReadStepElementsOverride < 0;
		const bool bMore = Copy.Step(bOneStep ? 0.0 : ReadStepSeconds, bOneStep ? 0 : ReadStepElementsOverride);
		if (bMore && BetweenReadStepsHook()) { BetweenReadStepsHook()(); }
		return bMore;
	}

	/** A written file read back a piece a step, so a large one is never one long read of the game thread: the same bytes and answer as a whole load. */
	class FReadBackInSteps
	{
	public:
		FReadBackInSteps(const FString& Path, TArray<uint8>& InBytes) : Bytes(InBytes), Reader(IFileManager::Get().CreateFileReader(*Path))
		{
			Size = Reader ? Reader->TotalSize() : -1;
			if (Size < 0 || Size > FFileHelper::MaxLoadSize)
			{
				Reader.Reset();
				return;
			}
			Bytes.Reset();
			Bytes.Reserve((int32)Size);
		}

		/** The file's size; -1 when it cannot be read. */
		int64 GetSize() const { return Reader ? Size : -1; }
		/** Reads the next piece; true while more is left. */
		bool Step()
		{
			if (!Reader) { return false; }
			const int64 Piece = FMath::Min<int64>(ReadBackStepBytes, Size - Bytes.Num());
			if (Piece > 0)
			{
				const int32 At = Bytes.AddUninitialized((int32)Piece);
				Reader->Serialize(Bytes.GetData() + At, Piece);
			}
			if (Bytes.Num() < Size && !Reader->IsError()) { return true; }
			bRead = Reader->Close() && Bytes.Num() == Size;
			if (!bRead) { Bytes.Reset(); }
			Reader.Reset();
			return false;
		}
		bool IsRead() const { return bRead; }

	private:
		TArray<uint8>& Bytes;
		TUniquePtr<FArchive> Reader;
		int64 Size = -1;
		bool bRead = false;
	};

	TValueOrError<FTeskuGlbExport, FTeskuError> Fail(const FString& Message, const TCHAR* Code)
	{
		return MakeError(FTeskuError::Service(Message, Code));
	}

	/** What one call makes in /Temp: marked as garbage when the call ends, whichever way it ends. */
	class FTransientExport
	{
	public:
		explicit FTransientExport(UPackage* InPackage) : Package(InPackage) {}
		~FTransientExport()
		{
			TArray<UObject*> Inside;
			GetObjectsWithOuter(Package, Inside, true);
			for (UObject* Object : Inside) { Object->MarkAsGarbage(); }
			Package->MarkAsGarbage();
		}
		FTransientExport(const FTransientExport&) = delete;
		FTransientExport& operator=(const FTransientExport&) = delete;

		UPackage* const Package;
	};

	void SetBuildSettings(FMeshBuildSettings& Settings, bool bNormalsInvalid)
	{
		Settings.bUseMikkTSpace = true;
		Settings.bRecomputeNormals = bNormalsInvalid;
		Settings.bRecomputeTangents = true;
		Settings.bRemoveDegenerates = false;
		Settings.bGenerateLightmapUVs = false;
		// The painted layout must reach the file as it was checked.
		Settings.bUseFullPrecisionUVs = true;
	}

	void SetExporterOptions(UGLTFExportOptions& Options)
	{
		Options.ResetToDefault();
		Options.ExportUniformScale = 0.01f;
		// Only the mesh and its proxies: every image of the upload is added when it is read back.
		Options.bExportVertexColors = false;
		Options.bExportVertexSkinWeights = false;
		Options.bUseMeshQuantization = false;
		Options.bExportLevelSequences = false;
		Options.bExportAnimationSequences = false;
		Options.bExportLights = false;
		Options.bExportCameras = false;
		Options.TextureImageFormat = EGLTFTextureImageFormat::None;
		Options.ExportMaterialVariants = EGLTFMaterialVariantMode::None;
		Options.bExportProxyMaterials = true;
		Options.bExportUnlitMaterials = true;
	}

	/** What the repairs and checks of the working copy did and found. */
	struct FRepaired
	{
		bool bCentred = false;
		bool bUnwrapped = false;
		bool bNormalsInvalid = false;
		TOptional<FTeskuError> Error;
	};

	/**
	 * The export's work on its own working copy, in its order: centring, the unwrap of a copy without
	 * UVs, UV tiles moved back, the texture-input check, and the normals test of the build. Pure
	 * geometry, so it may run on a worker; it stops early with the Cancelled error when asked.
	 */
	FRepaired RepairAndCheck(FMeshDescription& Working, const FTeskuGlbExportOptions& Options, const FString& DisplayName, const TFunction<bool()>& IsCancelled)
	{
		FRepaired Done;
		auto Stopped = [&Done, &IsCancelled]
		{
			if (IsCancelled && IsCancelled()) { Done.Error = FTeskuError::Cancelled(); }
			return Done.Error.IsSet();
		};
		FVector Offset;
		if (Options.bCentre && FTeskuGlbExporter::CentringOffset(Working, Offset))
		{
			FStaticMeshOperations::ApplyTransform(Working, FTransform(Offset));
			Done.bCentred = true;
		}
		if (Stopped()) { return Done; }
		if (!FTeskuGlbExporter::HasUsableUvs(Working, 0))
		{
			if (!Options.bAutoUv)
			{
				Done.Error = FTeskuError::Service(TEXT("This mesh has no UV map, and Retexture needs one. Tick Auto UV Unwrap, or unwrap it yourself."), TEXT("mesh_not_ready"));
				return Done;
			}
			const TValueOrError<void, FTeskuError> Unwrapped = FTeskuGlbExporter::AutoUnwrap(Working, 0, UnwrapResolution);
			if (Unwrapped.HasError())
			{
				Done.Error = Unwrapped.GetError();
				return Done;
			}
			Done.bUnwrapped = true;
		}
		if (Stopped()) { return Done; }
		FTeskuGlbExporter::MoveUvsToUnitTile(Working);
		if (Options.bValidateUvs)
		{
			const FString UvError = TeskuUv::TextureInputError(Working, 0, DisplayName);
			if (!UvError.IsEmpty())
			{
				Done.Error = FTeskuError::Service(UvError, TEXT("invalid_uvs"));
				return Done;
			}
		}
		if (Stopped()) { return Done; }
		Done.bNormalsInvalid = FStaticMeshOperations::HasInvalidVertexInstanceNormalsOrTangents(Working);
		return Done;
	}

	/**
	 * The PNGs of the slots' textures, made on a worker a texture at a time (the game thread hands
	 * over each one's pixels) and kept on the slot sources for the read-back; a tint's solid image
	 * too, the first time it is made. A texture without readable pixels is left to the read-back,
	 * which says so. False when a job was cancelled.
	 */
	bool EncodeTexturesOnWorker(TMap<FString, FTeskuGlbSlotSource>& SlotSources)
	{
		TMap<const UTexture*, TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe>> Done;
		bool bTrimmed = false;
		for (TPair<FString, FTeskuGlbSlotSource>& Slot : SlotSources)
		{
			FTeskuGlbSlotSource& Source = Slot.Value;
			if (!Source.Texture)
			{
				// Only the first of a tint is encoded: the later ones copy what was kept.
				if (Source.IsTintEncoded()) { continue; }
				const TSharedRef<TArray<uint8>, ESPMode::ThreadSafe> Png = MakeShared<TArray<uint8>, ESPMode::ThreadSafe>();
				bool bEncoded = false;
				const bool bRan = FTeskuGlbExporter::RunOffGameThread(FString::Printf(TEXT("Encoding the base colour of slot %s"), *Slot.Key), true,
					[&Source, &Png, &bEncoded](const TFunction<bool()>&) { bEncoded = Source.EncodePng(*Png); });
				if (!bRan) { return false; }
				if (bEncoded) { Source.Encoded = Png; }
				continue;
			}
			if (const TSharedPtr<const TArray<uint8>, ESPMode::ThreadSafe>* Found = Done.Find(Source.Texture))
			{
				Source.Encoded = *Found;
				continue;
			}
			const TSharedRef<TArray<uint8>, ESPMode::ThreadSafe> Png = MakeShared<TArray<uint8>, ESPMode::ThreadSafe>();
			const FString Message = FString::Printf(TEXT("Encoding the base colour of slot %s"), *Slot.Key);
			bool bRan = true;
			if (Source.CanCopySourceInSteps())
			{
				// The source's bytes are handed over in pieces on the game thread, the loop running between them: a copy of 64 MiB at once is a stall.
				FTeskuGlbSlotSource::FCopiedPixels Pixels;
				const bool bWorth = (int64)Source.Texture->Source.GetSizeX() * Source.Texture->Source.GetSizeY() >= WorkerPixels;
				bRan = FTeskuGlbExporter::RunOffGameThread(Message, bWorth, [&Source, &Pixels]
					{
						const bool bMore = Source.CopySourceStep(Pixels, PixelStepBytes);
						if (bMore && BetweenPixelStepsHook()) { BetweenPixelStepsHook()(); }
						return bMore;
					},
					[&Pixels, &Png, &bTrimmed, bWorth](const TFunction<bool()>&)
					{
						if (bWorth && !bTrimmed)
						{
							// The heap may still keep what the working geometry and the written file freed: it goes back to the system
							// before the wrapper's copy of the pixels joins ours, or the two copies come on top of it.
							FPlatformMemory::Trim();
							bTrimmed = true;
						}
						FTeskuGlbSlotSource::EncodeCopiedPixels(Pixels, *Png);
						// Let go here: freeing a large source's copy takes the game thread milliseconds.
						TArray<uint8> Gone = MoveTemp(Pixels.Bytes);
					});
			}
			else
			{
				const TSharedPtr<IImageWrapper> Pixels = Source.TexturePixels();
				if (!Pixels.IsValid()) { continue; }
				bRan = FTeskuGlbExporter::RunOffGameThread(Message, (int64)Pixels->GetWidth() * Pixels->GetHeight() >= WorkerPixels,
					[&Pixels, &Png](const TFunction<bool()>&) { *Png = Pixels->GetCompressed(); });
			}
			if (!bRan) { return false; }
			if (Png->IsEmpty()) { continue; }
			Source.Encoded = Png;
			Done.Add(Source.Texture, Png);
		}
		return true;
	}

	FString ExportFailed(const FString& DisplayName, const FString& Why)
	{
		return FString::Printf(TEXT("GLB export failed for '%s': %s"), *DisplayName, *Why);
	}
}

void TeskuGlbTesting::SetMeasuredSize(int64 Bytes) { Tesku::Private::GlbExport::MeasuredSizeOverride = Bytes; }

void TeskuGlbTesting::SetBeforeWork(TFunction<void()> Hook) { Tesku::Private::GlbExport::BeforeWorkHook() = MoveTemp(Hook); }

void TeskuGlbTesting::SetReadStepElements(int32 Elements) { Tesku::Private::GlbExport::ReadStepElementsOverride = Elements; }

void TeskuGlbTesting::SetBetweenReadSteps(TFunction<void()> Hook) { Tesku::Private::GlbExport::BetweenReadStepsHook() = MoveTemp(Hook); }

void TeskuGlbTesting::SetBetweenPixelSteps(TFunction<void()> Hook) { Tesku::Private::GlbExport::BetweenPixelStepsHook() = MoveTemp(Hook); }

bool FTeskuGlbExporter::RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<void(const TFunction<bool()>&)>& Work)
{
	return RunOffGameThread(Message, bWorthAWorker, TFunction<bool()>(), Work);
}

bool FTeskuGlbExporter::RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<bool()>& Step, const TFunction<void(const TFunction<bool()>&)>& Work)
{
	return RunOffGameThread(Message, bWorthAWorker, Step, TFunction<void()>(), Work);
}

bool FTeskuGlbExporter::RunOffGameThread(const FString& Message, bool bWorthAWorker, const TFunction<bool()>& Step, const TFunction<void()>& BetweenSteps,
	const TFunction<void(const TFunction<bool()>&)>& Work)
{
	if (!bWorthAWorker || !IsInGameThread() || GUndo)
	{
		if (Step) { while (Step()) {} }
		Work(TFunction<bool()>());
		return true;
	}
	const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Ran = FTeskuJobWait::RunAndWait(WorkJobKind(), Message,
		[&Step, &BetweenSteps, &Work](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			if (Tesku::Private::GlbExport::BeforeWorkHook()) { Tesku::Private::GlbExport::BeforeWorkHook()(); }
			// Each step is a task of the game thread, so its loop runs between two of them.
			TOptional<uint64> StepFrame;
			for (bool bMore = (bool)Step; bMore && !Context.IsCancelled();)
			{
				if (IsInGameThread())
				{
					bMore = Step();
					continue;
				}
				// The game thread takes every task queued while it runs tasks: a step posted before the last one's pass ended would hold it in the same pass.
				while (StepFrame.IsSet() && GFrameCounter.load() == StepFrame.GetValue())
				{
					if (Context.Sleep(Tesku::Private::GlbExport::PassPollSeconds).HasError()) { return MakeError(FTeskuError::Cancelled()); }
				}
				const TValueOrError<bool, FTeskuError> Stepped = Context.OnMain<bool>([&Step, &StepFrame]() -> TValueOrError<bool, FTeskuError>
					{
						StepFrame = GFrameCounter.load();
						return MakeValue(Step());
					});
				if (Stepped.HasError()) { return MakeError(Stepped.GetError()); }
				bMore = Stepped.GetValue();
				if (bMore && BetweenSteps && !Context.IsCancelled()) { BetweenSteps(); }
			}
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			Work([&Context] { return Context.IsCancelled(); });
			if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
			return MakeValue(MakeShared<FJsonObject>());
		});
	return !(Ran.HasError() && Ran.GetError().Kind == ETeskuErrorKind::Cancelled);
}

bool FTeskuGlbExporter::CentringOffset(const FMeshDescription& Mesh, FVector& OutOffset)
{
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(Mesh).GetVertexPositions();
	if (!Positions.IsValid() || Mesh.Vertices().Num() == 0) { return false; }
	FVector Min(std::numeric_limits<double>::max()), Max(std::numeric_limits<double>::lowest());
	for (const FVertexID Vertex : Mesh.Vertices().GetElementIDs())
	{
		const FVector Position(Positions[Vertex]);
		Min = Min.ComponentMin(Position);
		Max = Max.ComponentMax(Position);
	}
	const FVector Extent = Max - Min;
	const double Margin = FMath::Max(Extent.GetMax(), 1e-9) * 0.05;
	bool bInside = true;
	for (int32 Axis = 0; Axis < 3; ++Axis) { bInside &= Min[Axis] - Margin <= 0.0 && Max[Axis] + Margin >= 0.0; }
	if (bInside) { return false; }
	OutOffset = -(Min + Max) / 2.0;
	return true;
}

FString FTeskuGlbExporter::SafeName(const FString& Name)
{
	FString Safe;
	for (const TCHAR Character : Name)
	{
		const bool bKept = (Character >= 'a' && Character <= 'z') || (Character >= 'A' && Character <= 'Z') || (Character >= '0' && Character <= '9')
			|| Character == '_' || Character == '-';
		Safe.AppendChar(bKept ? Character : TCHAR('_'));
	}
	Safe = Safe.Left(60);
	return Safe.IsEmpty() ? FString(TEXT("mesh")) : Safe;
}

TValueOrError<FTeskuGlbExport, FTeskuError> FTeskuGlbExporter::Export(const TArray<FTeskuGlbPart>& Parts, const FTeskuGlbExportOptions& Options)
{
	using namespace Tesku::Private::GlbExport;
	check(IsInGameThread());
	if (Parts.IsEmpty()) { return Fail(TEXT("Nothing to export."), TEXT("nothing_to_do")); }
	const FString DisplayName = !Options.Name.IsEmpty() ? Options.Name : Parts[0].Name;
	FTeskuGlbExport Result;

	// Parts without geometry are refused in part order before anything is read.
	int32 PartTriangles = 0;
	for (const FTeskuGlbPart& Part : Parts)
	{
		const FMeshDescription* Source = Part.Mesh ? Part.Mesh->GetMeshDescription(0) : nullptr;
		if (!Source) { return MakeError(FTeskuGlbWorkingCopy::NoGeometryError(Part)); }
		PartTriangles += Source->Triangles().Num();
	}

	// One working copy of every part, read from the assets on the game thread in steps while the
	// loop runs; then the repairs and checks, which touch only the copy, on a worker in the same job.
	FTeskuGlbWorkingCopy Copy(Parts, Options.bSingleSlot);
	const bool bCopyOnWorker = PartTriangles >= WorkerTriangles;
	// The copy's lists are let go, and room made for its containers ahead, by the worker between two steps.
	Copy.LeaveListsToRelease(bCopyOnWorker);
	FRepaired Repaired;
	if (!RunOffGameThread(FString::Printf(TEXT("Preparing the upload of %s"), *DisplayName), bCopyOnWorker, [&Copy] { return ReadStep(Copy); },
		[&Copy]
		{
			Copy.ReleaseLeftLists();
			Copy.ReserveAhead();
		},
		[&Copy, &Options, &DisplayName, &Repaired](const TFunction<bool()>& IsCancelled)
		{
			if (!Copy.IsDone()) { return; }
			if (Copy.Mesh.Triangles().Num() == 0)
			{
				Repaired.Error = FTeskuError::Service(TEXT("This mesh has no faces."), TEXT("mesh_not_ready"));
				return;
			}
			Repaired = RepairAndCheck(Copy.Mesh, Options, DisplayName, IsCancelled);
		}))
	{
		return MakeError(FTeskuError::Cancelled());
	}
	if (Copy.Error.IsSet()) { return MakeError(Copy.Error.GetValue()); }
	// Steps that stopped short without an error: the game thread could not take one.
	if (!Copy.IsDone()) { return MakeError(FTeskuError::Cancelled()); }
	FMeshDescription& Working = Copy.Mesh;
	const TArray<FTeskuGlbSlot>& Slots = Copy.Slots;
	Result.Triangles = Copy.Triangles;
	if (Repaired.Error.IsSet()) { return MakeError(Repaired.Error.GetValue()); }
	if (Repaired.bCentred)
	{
		Result.bCentred = true;
		Result.Notes.Add(FString::Printf(TEXT("%s's origin is away from its geometry, so it is uploaded centred on it."), *DisplayName));
	}
	if (Repaired.bUnwrapped)
	{
		Result.bUnwrapped = true;
		Result.Notes.Add(FString::Printf(TEXT("Unwrapped %s (XAtlas) on the uploaded copy."), *DisplayName));
	}
	if (Slots.Num() > MaxMaterials)
	{
		return Fail(FString::Printf(TEXT("Tesku accepts at most %d materials per mesh; %s has %d."), MaxMaterials, *DisplayName, Slots.Num()), TEXT("too_many_materials"));
	}
	const int32 Limit = Options.bRetextureLimits ? RetextureTextureLimit : TextureLimit;

	const FTransientExport Transient(CreatePackage(*FString::Printf(TEXT("/Temp/TeskuExport/%s"), *FGuid::NewGuid().ToString(EGuidFormats::Digits))));
	Transient.Package->SetFlags(RF_Transient);

	TMap<FString, FTeskuGlbSlotSource> SlotSources;
	TArray<UTexture*> SlotTextures;
	TArray<FString> Oversize;
	for (const FTeskuGlbSlot& Slot : Slots)
	{
		UTexture* Texture = Options.bSingleSlot && Options.SingleSlotTexture ? Options.SingleSlotTexture : FindBaseColorTexture(Slot.Material);
		FTeskuGlbSlotSource& Source = SlotSources.Add(Slot.Name);
		Source.Texture = Texture;
		if (!Texture)
		{
			Source.Tint = FindBaseColorTint(Slot.Material).ToFColorSRGB();
			Result.BlankSlots.Add(Slot.Name);
		}
		else if (TextureSize(Texture) > Limit)
		{
			Oversize.AddUnique(Texture->GetName());
		}
		SlotTextures.Add(Texture);
	}
	if (!Oversize.IsEmpty())
	{
		Oversize.SetNum(FMath::Min(Oversize.Num(), 3));
		return Fail(FString::Printf(TEXT("Textures must be %d px or smaller: %s."), Limit, *FString::Join(Oversize, TEXT(", "))), TEXT("mesh_not_ready"));
	}
	TSet<UTexture*> Distinct;
	for (UTexture* Texture : SlotTextures)
	{
		if (Texture) { Distinct.Add(Texture); }
	}
	Result.ColourTextures = Distinct.Num() + (Result.BlankSlots.IsEmpty() ? 0 : 1);
	if (Distinct.Num() > MaxColourTextures)
	{
		return Fail(FString::Printf(TEXT("Tesku accepts at most %d colour textures per mesh; %s uses %d."), MaxColourTextures, *DisplayName, Distinct.Num()),
			TEXT("too_many_textures"));
	}
	if (!Result.BlankSlots.IsEmpty())
	{
		Result.Notes.Add(FString::Printf(TEXT("No texture: a blank %dK texture is added so the mesh can be uploaded (%s)."), 4,
			*FString::Join(Result.BlankSlots, TEXT(", "))));
	}

	UStaticMesh* Mesh = NewObject<UStaticMesh>(Transient.Package, FName(*SafeName(DisplayName)), RF_Transient);
	TArray<FStaticMaterial> Materials;
	for (int32 Index = 0; Index < Slots.Num(); ++Index)
	{
		const FName SlotName(*Slots[Index].Name);
		UMaterialInstanceConstant* Proxy = FGLTFProxyMaterialUtilities::CreateProxyMaterial(EGLTFJsonShadingModel::Default, Transient.Package, SlotName, RF_Transient);
		if (!Proxy) { return MakeError(FTeskuError::Internal(TEXT("The glTF exporter's proxy material is missing; is the glTF Exporter plugin enabled?"))); }
		if (SlotTextures[Index]) { FGLTFProxyMaterialUtilities::SetParameterValue(*Proxy, FMaterialParameterInfo(TEXT("Base Color Texture")), SlotTextures[Index]); }
		Proxy->PostEditChange();
		Materials.Add(FStaticMaterial(Proxy, SlotName, SlotName));
		Result.Slots.Add(Slots[Index].Name);
	}
	Mesh->SetStaticMaterials(Materials);
	// The normals were tested on the worker, on this same working copy.
	SetBuildSettings(Mesh->AddSourceModel().BuildSettings, Repaired.bNormalsInvalid);
	Mesh->CreateMeshDescription(0, MoveTemp(Working));
	Mesh->CommitMeshDescription(0);
	Mesh->Build(true);
	// A large mesh is built on a worker: its end is waited for with the loop running, not by the exporter's first read.
	const int32 OuterPasses = FTeskuJobWait::PassDepth();
	if (Mesh->IsCompiling() && !RunOffGameThread(FString::Printf(TEXT("Preparing the upload of %s"), *DisplayName), true,
		[Mesh, OuterPasses]
		{
			// The loop applies the ended build; where no loop runs between the steps, it is waited for here.
			if (FTeskuJobWait::PassDepth() <= OuterPasses) { FStaticMeshCompilingManager::Get().FinishCompilation({Mesh}); }
			return Mesh->IsCompiling();
		},
		[](const TFunction<bool()>&) {}))
	{
		return MakeError(FTeskuError::Cancelled());
	}

	UGLTFExportOptions* ExportOptions = NewObject<UGLTFExportOptions>(Transient.Package, NAME_None, RF_Transient);
	SetExporterOptions(*ExportOptions);
	const FString Folder = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Tesku") / TEXT("exports"));
	IFileManager::Get().MakeDirectory(*Folder, true);
	const FString File = Folder / FString::Printf(TEXT("%s_%s.glb"), *SafeName(DisplayName), *FGuid::NewGuid().ToString(EGuidFormats::Digits).Left(8));
	FGLTFExportMessages Messages;
	const bool bExported = UGLTFExporter::ExportToGLTF(Mesh, File, ExportOptions, TSet<AActor*>(), Messages);
	// The working geometry is the largest thing an export holds: it goes now, not when the garbage is collected.
	Mesh->SetNumSourceModels(0);
	bool bRead = false;
	bool bReadRan = true;
	if (bExported)
	{
		// Each piece of a large file read back is a step of its own, the loop running between them.
		FReadBackInSteps ReadBack(File, Result.Bytes);
		bReadRan = RunOffGameThread(FString::Printf(TEXT("Preparing the upload of %s"), *DisplayName), ReadBack.GetSize() > ReadBackStepBytes,
			[&ReadBack] { return ReadBack.Step(); }, [](const TFunction<bool()>&) {});
		bRead = ReadBack.IsRead();
	}
	IFileManager::Get().Delete(*File, false, true, true);
	Mesh->MarkAsGarbage();
	ExportOptions->MarkAsGarbage();
	if (!bReadRan) { return MakeError(FTeskuError::Cancelled()); }
	if (!bExported || !bRead || Result.Bytes.IsEmpty())
	{
		const FString Why = Messages.Errors.IsEmpty() ? FString(TEXT("the glTF exporter wrote nothing")) : FString::Join(Messages.Errors, TEXT("; "));
		return Fail(ExportFailed(DisplayName, Why), TEXT("export_failed"));
	}
	for (const FString& Warning : Messages.Warnings) { UE_LOG(LogTesku, Verbose, TEXT("glTF export of %s: %s"), *DisplayName, *Warning); }

	if (!EncodeTexturesOnWorker(SlotSources)) { return MakeError(FTeskuError::Cancelled()); }
	// The slots' images are taken here; the file, its copy and its JSON are worked on by a worker.
	const TMap<FString, FTeskuGlbEmbeddedImage> Images = EmbeddedImages(SlotSources);
	int64 PatchBytes = Result.Bytes.Num();
	for (const TPair<FString, FTeskuGlbEmbeddedImage>& Image : Images) { PatchBytes += Image.Value.Png.IsValid() ? Image.Value.Png->Num() : 0; }
	FString PatchError;
	bool bPatched = false;
	if (!RunOffGameThread(FString::Printf(TEXT("Preparing the upload of %s"), *DisplayName), PatchBytes >= PatchWorkerBytes,
		[&Result, &Images, &PatchError, &bPatched](const TFunction<bool()>&) { bPatched = PatchWithImages(Result.Bytes, Images, PatchError); }))
	{
		return MakeError(FTeskuError::Cancelled());
	}
	if (!bPatched) { return Fail(ExportFailed(DisplayName, PatchError), TEXT("export_failed")); }
	const int64 Measured = MeasuredSizeOverride >= 0 ? MeasuredSizeOverride.load() : (int64)Result.Bytes.Num();
	if (Measured > MaxUploadBytes)
	{
		return Fail(FString::Printf(TEXT("The GLB of '%s' is %.0f MB; Tesku accepts up to 100 MB. Reduce its textures or triangles."), *DisplayName,
			(double)Measured / 1048576.0), TEXT("file_too_large"));
	}
	return MakeValue(MoveTemp(Result));
}
