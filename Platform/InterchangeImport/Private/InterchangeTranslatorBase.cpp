// A translator's import: the file read into a scene, then the Static Mesh, its materials and textures.
#include "InterchangeTranslatorBase.h"

#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Factories/MeshImportAssets.h"
#include "HAL/FileManager.h"
#include "InterchangeCollision.h"
#include "InterchangeScene.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogInterchangeImport, Log, All);

IMPLEMENT_CLASS(UInterchangeTranslatorBase)

namespace UE::Interchange::Private::TranslatorBase
{
	using namespace UE::MeshImport;

	/** Interchange's own content: the parent of the material instances it makes. */
	struct FContentRegistration
	{
		// Runs while the module's static objects are built, so the root and the package are known
		// before an import asks for the parent material. The material itself is made by the
		// callback handed over here, not by this constructor.
		FContentRegistration()
		{
			UE::CoreUObject::RegisterBuiltInRoot(TEXT("/Interchange/"));
			UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Interchange/Materials/PBRSurfaceMaterial"),
				[](UPackage& Package) { BuildSurfaceParentMaterial(Package, TEXT("PBRSurfaceMaterial")); });
		}
	};
	const FContentRegistration ContentRegistration;

	/** Every placed mesh in one description, a polygon group per material of the scene. */
	FMeshDescription Describe(const FScene& Scene, const TArray<FName>& SlotNames)
	{
		// Works in two passes: the first counts, so that the channels and storage are set up once,
		// and the second fills. The polygon groups are made in between, because the triangles
		// refer to them.
		FMeshDescription Description;
		FStaticMeshAttributes Attributes(Description);
		// The attributes must be registered before the references below are fetched from them.
		Attributes.Register();
		// Starts at one so that a scene without texture coordinates still gets a UV channel. The
		// channel count is that of the richest mesh: meshes with 0 and 2 UV sets give 2, and the
		// first mesh leaves both channels at their defaults.
		int32 Channels = 1;
		int32 Vertices = 0;
		int32 Triangles = 0;
		for (const FSceneMesh& Mesh : Scene.Meshes)
		{
			Channels = FMath::Max(Channels, Mesh.UVs.Num());
			Vertices += Mesh.Positions.Num();
			Triangles += Mesh.Indices.Num() / 3;
		}
		TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();
		TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		TVertexInstanceAttributesRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		TVertexInstanceAttributesRef<FVector4f> Colors = Attributes.GetVertexInstanceColors();
		TPolygonGroupAttributesRef<FName> Slots = Attributes.GetPolygonGroupMaterialSlotNames();
		UVs.SetNumChannels(Channels);
		Description.ReserveNewVertices(Vertices);
		Description.ReserveNewVertexInstances(Vertices);
		Description.ReserveNewTriangles(Triangles);

		// Groups, SlotNames and the scene's materials share one index, so a mesh's material number
		// finds its polygon group directly.
		TArray<FPolygonGroupID> Groups;
		for (const FName& Slot : SlotNames)
		{
			const FPolygonGroupID Group = Description.CreatePolygonGroup();
			Slots[Group] = Slot;
			Groups.Add(Group);
		}
		for (const FSceneMesh& Mesh : Scene.Meshes)
		{
			// Maps a mesh's own vertex numbers to instances in the joint description. Each mesh
			// counts from 0: after a mesh of 8 positions, index 0 of the next one stands for the
			// ninth instance made.
			TArray<FVertexInstanceID> Instances;
			Instances.Reserve(Mesh.Positions.Num());
			for (int32 Index = 0; Index < Mesh.Positions.Num(); ++Index)
			{
				const FVertexID Vertex = Description.CreateVertex();
				Positions[Vertex] = Mesh.Positions[Index];
				const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertex);
				// Normals and colours are optional per vertex; a missing one keeps the attribute's
				// default. Each UV set, in contrast, is read without a check and must have an
				// entry for every position.
				if (Mesh.Normals.IsValidIndex(Index)) { Normals[Instance] = Mesh.Normals[Index]; }
				for (int32 Channel = 0; Channel < Mesh.UVs.Num(); ++Channel) { UVs.Set(Instance, Channel, Mesh.UVs[Channel][Index]); }
				if (Mesh.Colors.IsValidIndex(Index)) { Colors[Instance] = Mesh.Colors[Index]; }
				Instances.Add(Instance);
			}
			// A trailing partial triangle is dropped: with 7 indices, corners 0 and 3 start
			// triangles and the last index is ignored.
			for (int32 Corner = 0; Corner + 2 < Mesh.Indices.Num(); Corner += 3)
			{
				const uint32 A = Mesh.Indices[Corner], B = Mesh.Indices[Corner + 1], C = Mesh.Indices[Corner + 2];
				// An index past this mesh's vertices drops only its own triangle; the rest of the
				// mesh is still built.
				if (A >= uint32(Instances.Num()) || B >= uint32(Instances.Num()) || C >= uint32(Instances.Num())) { continue; }
				const FVertexInstanceID Corners[3] = {Instances[A], Instances[B], Instances[C]};
				// Mesh.Material is used unchecked, so it must be a valid index into the scene's
				// materials.
				Description.CreateTriangle(Groups[Mesh.Material], TArrayView<const FVertexInstanceID>(Corners, 3));
			}
		}
		// Normals and tangents for the corners the file gives none.
		FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Description, EComputeNTBsFlags::WeightedNTBs);
		return Description;
	}

	/** The image as a texture of this import; null (with a warning from the assets) when it cannot be read. */
	UTexture* ImportImage(const FScene& Scene, int32 Index, ETextureUse Use, FMeshImportAssets& Assets)
	{
		// An index outside the list means the material has no such map; this gives null without a
		// message. The loader below holds Image by reference, so the scene must outlive its use.
		if (!Scene.Images.IsValidIndex(Index)) { return nullptr; }
		const FSceneImage& Image = Scene.Images[Index];
		return Assets.Texture(Image.Key, Image.Name, Use, [&Image](TArray<uint8>& OutBytes, FString& OutReason) {
			// A problem found while the scene was read takes precedence. After that, an empty File
			// means that the image's bytes are already held in the scene.
			if (!Image.Problem.IsEmpty())
			{
				OutReason = Image.Problem;
				return false;
			}
			if (Image.File.IsEmpty())
			{
				OutBytes = Image.Bytes;
				return true;
			}
			// The size is asked for first, so that an image over the limit is never loaded into
			// memory. A negative size means the file could not be found or opened.
			const int64 Size = IFileManager::Get().FileSize(*Image.File);
			if (Size < 0 || Size > FSceneLimits::MaxImageBytes)
			{
				OutReason = Size < 0 ? FString::Printf(TEXT("%s cannot be read"), *Image.File)
					: FString::Printf(TEXT("%s is over %lld bytes"), *Image.File, static_cast<long long>(FSceneLimits::MaxImageBytes));
				return false;
			}
			if (!FFileHelper::LoadFileToArray(OutBytes, *Image.File))
			{
				OutReason = FString::Printf(TEXT("%s cannot be read"), *Image.File);
				return false;
			}
			return true;
		});
	}

	// Plain values and maps are carried side by side: a map that is absent or fails stays null,
	// while its colour or number still reaches the material. Base colour and emissive images are
	// asked for as Color, the normal map as Normal and the others as Linear.
	FImportedSurface SurfaceOf(const FScene& Scene, const FSceneMaterial& Material, FMeshImportAssets& Assets)
	{
		FImportedSurface Surface;
		Surface.BaseColor = Material.BaseColor;
		Surface.Metallic = Material.Metallic;
		Surface.Roughness = Material.Roughness;
		Surface.Opacity = Material.Opacity;
		Surface.EmissiveColor = Material.EmissiveColor;
		Surface.BaseColorMap = ImportImage(Scene, Material.BaseColorMap, ETextureUse::Color, Assets);
		Surface.NormalMap = ImportImage(Scene, Material.NormalMap, ETextureUse::Normal, Assets);
		Surface.MetallicMap = ImportImage(Scene, Material.MetallicMap, ETextureUse::Linear, Assets);
		Surface.RoughnessMap = ImportImage(Scene, Material.RoughnessMap, ETextureUse::Linear, Assets);
		Surface.OcclusionMap = ImportImage(Scene, Material.OcclusionMap, ETextureUse::Linear, Assets);
		Surface.EmissiveMap = ImportImage(Scene, Material.EmissiveMap, ETextureUse::Color, Assets);
		return Surface;
	}
}

UInterchangeTranslatorBase::UInterchangeTranslatorBase()
{
	SupportedClass = UStaticMesh::StaticClass();
	bEditorImport = true;
}

// Neither constructor calls the other, so both must set the same members.
UInterchangeTranslatorBase::UInterchangeTranslatorBase(const FObjectInitializer& ObjectInitializer) : UFactory(ObjectInitializer)
{
	SupportedClass = UStaticMesh::StaticClass();
	bEditorImport = true;
}

UObject* UInterchangeTranslatorBase::FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename,
	const TCHAR* Parms, FFeedbackContext* Warn, bool& bOutOperationCanceled)
{
	using namespace UE::Interchange::Private;
	using namespace UE::Interchange::Private::TranslatorBase;
	// A failed import returns null and leaves this false, which keeps a failure distinct from a
	// cancelled import.
	bOutOperationCanceled = false;
	// Cleared up front and filled only after the mesh exists, so a failed run does not leave the
	// objects of an earlier import listed.
	AdditionalImportedObjects.Reset();
	const FString CleanName = FPaths::GetCleanFilename(Filename);
	auto Fail = [&CleanName](const FString& Reason) -> UObject* {
		UE_LOG(LogInterchangeImport, Error, TEXT("Could not import %s: %s"), *CleanName, *Reason);
		return nullptr;
	};
	if (!InParent) { return Fail(TEXT("there is no package to import into.")); }
	FString Reason = CheckModelFile(Filename, MaxImportFileBytes);
	if (!Reason.IsEmpty()) { return Fail(Reason); }
	TArray<uint8> Bytes;
	// The size is tested again on the bytes really read, since the file can change after
	// CheckModelFile has looked at it.
	if (!FFileHelper::LoadFileToArray(Bytes, *Filename) || Bytes.IsEmpty() || Bytes.Num() > MaxImportFileBytes) { return Fail(TEXT("the file cannot be read.")); }
	// The translator's own check must come before ReadScene, which takes the bytes over by move;
	// Bytes must not be used after that.
	if (!CheckSignature(Bytes, Reason)) { return Fail(Reason); }
	TValueOrError<FScene, FString> Read = ReadScene(Filename, MoveTemp(Bytes), static_cast<ESceneFormat>(GetSceneFormat()));
	// Adds a full stop only where the reader's reason lacks one, so the logged sentence ends the
	// same way in each case.
	if (Read.HasError()) { return Fail(Read.GetError().EndsWith(TEXT(".")) ? Read.GetError() : Read.GetError() + TEXT(".")); }
	const FScene& Scene = Read.GetValue();

	TArray<FString> MaterialNames;
	for (const FSceneMaterial& Material : Scene.Materials) { MaterialNames.Add(Material.Name); }
	// Must give one name per material in the same order, because the slots below and the polygon
	// groups in Describe are both matched by position.
	const TArray<FName> SlotNames = UniqueSlotNames(MaterialNames);
	FMeshImportAssets Assets(InParent);
	UMaterialInterface* Parent = LoadObject<UMaterialInterface>(nullptr, SurfaceMaterial);
	TArray<FImportedMeshSlot> Slots;
	for (int32 Index = 0; Index < Scene.Materials.Num(); ++Index)
	{
		FImportedMeshSlot& Slot = Slots.AddDefaulted_GetRef();
		Slot.Name = SlotNames[Index];
		// Without the parent material, or for a material not marked as defined, the slot is still
		// added with its name but gets no material instance. Skipping the slot would shift the
		// ones after it.
		if (Parent && Scene.Materials[Index].bDefined)
		{
			Slot.Material = Assets.SurfaceMaterial(Slot.Name.ToString(), Parent, SurfaceOf(Scene, Scene.Materials[Index], Assets));
		}
	}
	UStaticMesh* Mesh = Assets.StaticMesh(InParent, InName, Flags, Describe(Scene, SlotNames), Slots, Filename);
	if (!Mesh) { return Fail(TEXT("the mesh asset could not be made.")); }
	AddConvexCollision(*Mesh);
	AdditionalImportedObjects = Assets.GetAssets();
	UE_LOG(LogInterchangeImport, Log, TEXT("Imported %s: %d triangles, %d material slots, %d textures and materials into %s."), *CleanName,
		Mesh->GetNumTriangles(0), Mesh->GetStaticMaterials().Num(), AdditionalImportedObjects.Num(), *Assets.GetFolder());
	return Mesh;
}
