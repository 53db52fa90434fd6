// The fixture of the modelling suites: the control tools' fixture with the modelling commands
// registered too, and small readers of models and their results.
#pragma once

#include <filesystem>
#include "Commands/ControlToolTest.h"
#include "Misc/PackageName.h"
#include "Components/DynamicMeshComponent.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMeshActor.h"
#include "EngineUtils.h"
#include "Modelling/TeskuModelling.h"
#include "Modelling/TeskuModellingTools.h"
#include "Settings/TeskuProjectSettings.h"
#include "UDynamicMesh.h"

class FModellingTest : public FControlToolTest
{
protected:
	void SetUp() override
	{
		FControlToolTest::SetUp();
		// The plug-in's own content (the master material a colour guide uses) is made inside the test's project.
		std::filesystem::create_directories(std::filesystem::path(PluginContentDir().ToUtf8()));
		FPackageName::RegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		TeskuModelling::RegisterModellingTools([]() {});
	}

	void TearDown() override
	{
		FControlToolTest::TearDown();
		FPackageName::UnRegisterMountPoint(TEXT("/Tesku/"), PluginContentDir());
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
	}

	FString PluginContentDir() const { return Project.Path() / TEXT("Plugins/Tesku/Content"); }

	static ADynamicMeshActor* Model(const TCHAR* Label)
	{
		for (TActorIterator<ADynamicMeshActor> It(World()); It; ++It)
		{
			if (IsValid(*It) && It->GetActorLabel() == Label) { return *It; }
		}
		return nullptr;
	}

	static int32 ModelCount()
	{
		int32 Count = 0;
		for (TActorIterator<ADynamicMeshActor> It(World()); It; ++It) { Count += IsValid(*It) ? 1 : 0; }
		return Count;
	}

	static ADynamicMeshActor* ModelAt(const FString& Path)
	{
		for (TActorIterator<ADynamicMeshActor> It(World()); It; ++It)
		{
			if (IsValid(*It) && It->GetPathName() == Path) { return *It; }
		}
		return nullptr;
	}

	/** model_create with the parameters; the new model (null, with a failure, when the call fails). */
	static ADynamicMeshActor* Create(const char* Params)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_create"), Params);
		return Result->HasField(TEXT("actor_path")) ? ModelAt(Result->GetStringField(TEXT("actor_path"))) : nullptr;
	}

	static const UE::Geometry::FDynamicMesh3& MeshOf(const ADynamicMeshActor* Actor) { return Actor->GetDynamicMeshComponent()->GetDynamicMesh()->GetMeshRef(); }
	static int32 Triangles(const ADynamicMeshActor* Actor) { return MeshOf(Actor).TriangleCount(); }

	/** The mesh's bounds in centimetres. */
	static FBox Bounds(const ADynamicMeshActor* Actor)
	{
		FBox Box(ForceInit);
		const UE::Geometry::FDynamicMesh3& Mesh = MeshOf(Actor);
		for (const int32 Vid : Mesh.VertexIndices()) { Box += Mesh.GetVertex(Vid); }
		return Box;
	}

	/** The enclosed volume in cubic centimetres; positive when the faces point out. */
	static double Volume(const UE::Geometry::FDynamicMesh3& Mesh)
	{
		double Sum = 0.0;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const UE::Geometry::FIndex3i T = Mesh.GetTriangle(Tid);
			Sum += FVector::DotProduct(Mesh.GetVertex(T.A), FVector::CrossProduct(Mesh.GetVertex(T.B), Mesh.GetVertex(T.C)));
		}
		return Sum / 6.0;
	}

	/** The material id of every triangle, in triangle order (empty without ids). */
	static TArray<int32> MaterialIds(const ADynamicMeshActor* Actor)
	{
		TArray<int32> Ids;
		const UE::Geometry::FDynamicMesh3& Mesh = MeshOf(Actor);
		if (!Mesh.HasAttributes() || !Mesh.Attributes()->HasMaterialID()) { return Ids; }
		for (const int32 Tid : Mesh.TriangleIndices()) { Ids.Add(Mesh.Attributes()->GetMaterialID()->GetValue(Tid)); }
		return Ids;
	}

	static TArray<FString> SlotNames(const AActor* Actor)
	{
		TArray<FString> Names;
		for (const FTeskuModelSlot& Slot : TeskuModelling::ReadModelSlots(Actor)) { Names.Add(Slot.Name); }
		return Names;
	}

	static TSharedPtr<FJsonObject> MeshJson(const TSharedPtr<FJsonObject>& Result) { return Result->GetObjectField(TEXT("mesh")); }
	static FVector SizeOf(const TSharedPtr<FJsonObject>& Summary, const TCHAR* Key = TEXT("bounds"))
	{
		return VectorOf(Summary->GetObjectField(Key), TEXT("size"));
	}

	static void SetContentRoot(const TCHAR* Root) { GetMutableDefault<UTeskuProjectSettings>()->ContentRoot = Root; }
};
