// Editable meshes at the sizes agents reach: a sphere of about 100,000 triangles remeshed to
// 1,000,000 and simplified back to 100,000, tessellated, copied into a Static Mesh asset and back,
// given one convex hull of collision, and the colour guide of a 200,000-triangle model. Prints
// each phase's wall time, the triangles it left and the process's memory high-water mark, and the
// longest game-thread stall: agents run these tools on the game thread, each phase one step.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "GeometryScript/CollisionFunctions.h"
#include "GeometryScript/CreateNewAssetUtilityFunctions.h"
#include "GeometryScript/MeshBooleanFunctions.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryScript/MeshRemeshFunctions.h"
#include "GeometryScript/MeshSimplifyFunctions.h"
#include "GeometryScript/MeshSubdivideFunctions.h"
#include "Misc/Guid.h"
#include "Modelling/TeskuColourGuide.h"
#include "Testing/PathsTesting.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	using UE::Benchmarks::PeakMiB;
	double Now() { return UE::Benchmarks::NowSeconds(); }

	void Report(const char* Phase, double Seconds, const UDynamicMesh* Mesh)
	{
		std::printf("%-44s %8.3f s  %10d triangles   peak memory %7.1f MiB\n", Phase, Seconds, Mesh->GetTriangleCount(), PeakMiB());
	}

	UDynamicMesh* Sphere(int32 Rows, int32 Columns)
	{
		UDynamicMesh* Mesh = NewObject<UDynamicMesh>(GetTransientPackage());
		Mesh->EditMesh([](UE::Geometry::FDynamicMesh3& Edit) { Edit.Attributes()->EnableMaterialID(); });
		UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Mesh, FGeometryScriptPrimitiveOptions(), FTransform::Identity, 100, Rows, Columns);
		return Mesh;
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-geometry-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Benchmarks::FStallMeter Meter;

	// Two overlapping spheres of about 100,000 triangles each, placed so nothing lines up exactly.
	double Start = Now();
	UDynamicMesh* Left = Sphere(224, 224);
	UDynamicMesh* Right = Sphere(224, 224);
	const FTransform Apart(FQuat(FVector(0.3, 0.5, 0.8).GetSafeNormal(), 0.37), FVector(61.3, 17.9, 9.7));
	UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
	Meter.Measure("boolean union", [&] {
		UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(Left, FTransform::Identity, Right, Apart, EGeometryScriptBooleanOperation::Union,
			FGeometryScriptMeshBooleanOptions(), Debug);
	});
	Report(Debug->HasErrors() ? "boolean of two 100,000 (failed)" : "boolean union of two 100,000", Now() - Start, Left);

	Start = Now();
	UDynamicMesh* Mesh = Meter.Measure("sphere of about 100,000", [] { return Sphere(224, 224); });
	Report("sphere of about 100,000 triangles", Now() - Start, Mesh);

	Start = Now();
	FGeometryScriptUniformRemeshOptions Uniform;
	Uniform.TargetTriangleCount = 1000000;
	Meter.Measure("remesh to 1,000,000", [&] { UGeometryScriptLibrary_RemeshingFunctions::ApplyUniformRemesh(Mesh, FGeometryScriptRemeshOptions(), Uniform); });
	Report("remesh to 1,000,000", Now() - Start, Mesh);

	Start = Now();
	Meter.Measure("simplify to 100,000", [&] { UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(Mesh, 100000, FGeometryScriptSimplifyMeshOptions()); });
	Report("simplify to 100,000", Now() - Start, Mesh);

	Start = Now();
	Meter.Measure("tessellate level 2", [&] { UGeometryScriptLibrary_MeshSubdivideFunctions::ApplyUniformTessellation(Mesh, 2); });
	Report("tessellate level 2", Now() - Start, Mesh);

	UDynamicMesh* Small = Sphere(224, 224);
	Start = Now();
	EGeometryScriptOutcomePins Outcome;
	UStaticMesh* Asset = Meter.Measure("new Static Mesh asset", [&] {
		return UGeometryScriptLibrary_CreateNewAssetFunctions::CreateNewStaticMeshAssetFromMesh(Small, TEXT("/Game/Bench/SM_Sphere"),
			FGeometryScriptCreateNewStaticMeshAssetOptions(), Outcome);
	});
	Report("new Static Mesh asset of 100,000", Now() - Start, Small);

	Start = Now();
	UDynamicMesh* Back = NewObject<UDynamicMesh>(GetTransientPackage());
	Meter.Measure("copy the asset back", [&] {
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Back, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(), Outcome);
	});
	Report("copy the asset back", Now() - Start, Back);

	Start = Now();
	FGeometryScriptCollisionFromMeshOptions Collision;
	Collision.Method = EGeometryScriptCollisionGenerationMethod::ConvexHulls;
	Meter.Measure("one hull of collision", [&] {
		UGeometryScriptLibrary_CollisionFunctions::SetStaticMeshCollisionFromMesh(Small, Asset, Collision, FGeometryScriptSetStaticMeshCollisionOptions());
	});
	Report("one hull of at most 25 faces", Now() - Start, Small);

	// The colour guide model_to_asset bakes for a model of several slots: four slots by height.
	UDynamicMesh* Guided = Sphere(317, 317);
	Guided->EditMesh([](UE::Geometry::FDynamicMesh3& Edit)
	{
		for (const int32 Tid : Edit.TriangleIndices())
		{
			Edit.Attributes()->GetMaterialID()->SetValue(Tid, FMath::Clamp((int32)((Edit.GetTriCentroid(Tid).Z + 100.0) / 50.0), 0, 3));
		}
	});
	TArray<FTeskuModelSlot> Slots;
	for (const FLinearColor& Color : {FLinearColor::Red, FLinearColor::Green, FLinearColor::Blue, FLinearColor::White})
	{
		FTeskuModelSlot Slot;
		Slot.Name = Color.ToString();
		Slot.Color = Color;
		Slots.Add(Slot);
	}
	Start = Now();
	TArray<uint8> Pixels;
	Meter.Measure("colour guide", [&] {
		Guided->ProcessMesh([&](const UE::Geometry::FDynamicMesh3& Source) { Pixels = TeskuModelling::BakeSlotColourGuide(Source, Slots, TeskuModelling::GuideSize); });
	});
	Report("colour guide 2048 x 2048", Now() - Start, Guided);
	Meter.Print();

	UE::Testing::ResetProjectDir();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return 0;
}
