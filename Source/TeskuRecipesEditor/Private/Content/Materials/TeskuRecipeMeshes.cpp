// The recipe meshes: debris pieces and the recipe meshes with their metadata records, each a copy
// of one of the engine's basic shapes built at its own scale.
#include "Content/Materials/TeskuRecipeMaterials.h"

#include "Content/TeskuRecipeBuild.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInstanceConstant.h"
#include "TeskuAssetUserData.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace TeskuRecipeContent
{
	namespace
	{
		// MaterialKey must match a key that MakeRangeMaterials enters: one of the SurfaceKeys, or
		// "Glass". Rows that end at MaterialKey keep the struct's default BuildScale of one and so
		// the full size of the basic shape.
		const FTeskuRecipeMeshRow MeshRows[] = {
			{TEXT("Floor_Stone"), TEXT("Cube"), TEXT("stone"), TEXT("concrete"), 2400.0f, false, TEXT("Stone")},
			{TEXT("Floor_Wood"), TEXT("Cube"), TEXT("wood"), TEXT("wood_oak"), 700.0f, false, TEXT("Wood")},
			{TEXT("Floor_Metal"), TEXT("Cube"), TEXT("metal"), TEXT("metal_steel"), 7850.0f, false, TEXT("Metal")},
			{TEXT("Floor_Fabric"), TEXT("Cube"), TEXT("fabric"), TEXT("wool"), 300.0f, false, TEXT("Fabric")},
			{TEXT("Floor_Organic"), TEXT("Cube"), TEXT("organic"), TEXT("grass"), 1200.0f, false, TEXT("Organic")},
			{TEXT("Block_Oak"), TEXT("Cube"), TEXT("wood"), TEXT("wood_oak"), 700.0f, false, TEXT("Oak")},
			{TEXT("Block_Steel"), TEXT("Cube"), TEXT("metal"), TEXT("metal_steel"), 7850.0f, false, TEXT("Steel")},
			// A 4 cm pane; the scale is kept as the single-precision value the pane was authored with.
			{TEXT("Block_Glass"), TEXT("Cube"), TEXT("glass"), TEXT("glass_other"), 2500.0f, false, TEXT("Glass"), FVector(0.04f, 1.0f, 1.0f)},
			{TEXT("Ball_Rubber"), TEXT("Sphere"), TEXT("rubber"), TEXT("rubber_other"), 1100.0f, true, TEXT("Rubber")},
		};

		// Joins package and object name, which are the same for these assets: "Cube" gives
		// /Engine/BasicShapes/Cube.Cube.
		FString BasicShapePath(const FString& Shape)
		{
			return FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), *Shape, *Shape);
		}

		// The engine's own load messages are silenced because both callers add a warning to the
		// build when the result is null.
		UStaticMesh* LoadBasicShape(const FString& Shape)
		{
			return LoadObject<UStaticMesh>(nullptr, *BasicShapePath(Shape), nullptr, LOAD_NoWarn | LOAD_Quiet);
		}

		/** "SM_Tesku_<Name>" in the meshes folder: a copy of the shape made in a fresh package. */
		UStaticMesh* CopyBasicShape(UStaticMesh& Shape, const FString& Name)
		{
			const FString AssetName = FString(TEXT("SM_Tesku_")) + Name;
			UPackage* Package = PrepareRecipePackage(RecipeFolder(TEXT("Meshes")), AssetName);
			if (!Package) { return nullptr; }
			// Duplicating leaves the engine's shared shape untouched, so scale, slot and metadata
			// can be changed on the copy alone.
			UStaticMesh* Copy = DuplicateObject<UStaticMesh>(&Shape, Package, FName(*AssetName));
			if (Copy) { Copy->SetFlags(RF_Public | RF_Standalone | RF_Transactional); }
			return Copy;
		}

		// Bakes the scale into the built geometry, so the mesh has its real size at a component
		// scale of one. Each source model gets the same scale; otherwise the levels of detail
		// would differ in size. The scale only takes effect through the Build call that follows.
		void BuildAtScale(UStaticMesh& Mesh, const FVector& Scale)
		{
			for (FStaticMeshSourceModel& Source : Mesh.GetSourceModels()) { Source.BuildSettings.BuildScale3D = Scale; }
			Mesh.Build(true);
		}

		// Changes a copy of the slot array and hands it back through the setter. Only the material
		// of slot 0 is replaced, so its slot name survives for AttachRecord to read. A null
		// material or a mesh without slots leaves everything as it was.
		void SetFirstSlotMaterial(UStaticMesh& Mesh, UMaterialInterface* Material)
		{
			if (!Material) { return; }
			TArray<FStaticMaterial> Materials = Mesh.GetStaticMaterials();
			if (Materials.IsEmpty()) { return; }
			Materials[0].MaterialInterface = Material;
			Mesh.SetStaticMaterials(Materials);
		}

		// Writes the row into a metadata object owned by the mesh, so it is saved along with it.
		// The same class and substrate are entered twice: once for the mesh as a whole and once
		// for slot 0.
		void AttachRecord(UStaticMesh& Mesh, const FTeskuRecipeMeshRow& Row)
		{
			// Clears a record that may have come along with the copied shape, so the mesh ends up
			// with exactly one.
			Mesh.RemoveUserDataOfClass(UTeskuAssetUserData::StaticClass());
			UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(&Mesh, NAME_None, RF_Public | RF_Transactional);
			const FString Name(Row.Name);
			// Floor_Stone gets the id "recipes-floor_stone" and the display name "Floor Stone".
			Record->AssetId = FString(TEXT("recipes-")) + Name.ToLower();
			Record->DisplayName = Name.Replace(TEXT("_"), TEXT(" "));

			FTeskuMaterialInfo& Material = Record->Materials.AddDefaulted_GetRef();
			// Value is the readable form and Token the exact key: "wood_oak" is stored as "wood
			// oak" and "wood_oak".
			Material.Substrate.Value = FString(Row.Substrate).Replace(TEXT("_"), TEXT(" "));
			Material.Substrate.Token = Row.Substrate;
			Material.MaterialClass.Value = Row.MaterialClass;
			Material.MaterialClass.Token = Row.MaterialClass;

			FTeskuSlotMaterial& Slot = Record->SlotMaterials.AddDefaulted_GetRef();
			const TArray<FStaticMaterial>& Slots = Mesh.GetStaticMaterials();
			// The name is read from the mesh rather than assumed, so the entry matches the slot
			// the copied shape really has; a mesh without slots gets the empty name.
			Slot.SlotName = Slots.IsEmpty() ? FName() : Slots[0].MaterialSlotName;
			Slot.MaterialClass = Row.MaterialClass;
			Slot.Substrate = Row.Substrate;
			Slot.MaterialIndex = 0;
			Slot.MatchedBy = TEXT("asset");

			Record->Physics.DensityKgM3 = Row.DensityKgM3;
			Record->Physics.bHollow = Row.bHollow;
			Record->Physics.bRigidBody = true;
			Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
			Mesh.AddAssetUserData(Record);
		}
	}

	TConstArrayView<FTeskuRecipeMeshRow> RecipeMeshRows()
	{
		return MeshRows;
	}

	UStaticMesh* MakeDebrisMesh(const FString& Name, const FString& Shape, const FVector& BuildScale, UMaterialInterface* Material, FTeskuRecipeBuild& Build)
	{
		UStaticMesh* Basic = LoadBasicShape(Shape);
		if (!Basic)
		{
			Build.Warnings.Add(FString::Printf(TEXT("/Engine/BasicShapes/%s not found."), *Shape));
			return nullptr;
		}
		UStaticMesh* Mesh = CopyBasicShape(*Basic, Name);
		if (!Mesh) { return nullptr; }
		// Unlike MakeRecipeMesh, this rebuilds whatever the scale, as the debris pieces are all
		// far smaller than the shapes they copy.
		BuildAtScale(*Mesh, BuildScale);
		SetFirstSlotMaterial(*Mesh, Material);
		Mesh->PostEditChange();
		RegisterNewAsset(Build, Mesh);
		return Mesh;
	}

	UStaticMesh* MakeRecipeMesh(const FTeskuRecipeMeshRow& Row, FTeskuRecipeBuild& Build)
	{
		UStaticMesh* Basic = LoadBasicShape(Row.Shape);
		if (!Basic)
		{
			Build.Warnings.Add(FString::Printf(TEXT("%s not found."), *BasicShapePath(Row.Shape)));
			return nullptr;
		}
		UStaticMesh* Mesh = CopyBasicShape(*Basic, Row.Name);
		if (!Mesh) { return nullptr; }
		// The shapes are already built at full size; only a mesh of another size is built again.
		if (!Row.BuildScale.Equals(FVector::OneVector, 0.0001)) { BuildAtScale(*Mesh, Row.BuildScale); }
		// FindRef returns null for a key that is not in the map, and the slot then keeps the basic
		// shape's own material.
		SetFirstSlotMaterial(*Mesh, Build.MaterialInstances.FindRef(Row.MaterialKey));
		// Comes before the edit notification and the registration, so that the mesh is registered
		// with its record attached.
		AttachRecord(*Mesh, Row);
		Mesh->PostEditChange();
		RegisterNewAsset(Build, Mesh);
		return Mesh;
	}

	void MakeRecipeMeshes(FTeskuRecipeBuild& Build)
	{
		// The results are not needed here, since each mesh registers itself with the build; one
		// that fails does not stop the rows after it.
		for (const FTeskuRecipeMeshRow& Row : MeshRows) { MakeRecipeMesh(Row, Build); }
	}
}
