// The geometry key at an imported mesh's largest size: the key of a 1,000,000-triangle mesh with UVs,
// and the shape check of that mesh against a copy 10 % larger. Prints each phase's wall time and the
// process's memory high-water mark.
#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuGeometryKey.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "StaticMeshAttributes.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

#include <cstdio>
#include <filesystem>

#include "../Support/BenchmarkClock.h"

namespace
{
	// 708 x 708 quads of two triangles: 1,002,528 triangles.
	constexpr int32 GridQuads = 708;

	/** A rolling grid of Quads x Quads quads, each with its own four corners' UVs, scaled by Scale. */
	UStaticMesh* GridMesh(const TCHAR* PackageName, const TCHAR* Name, int32 Quads, float Scale)
	{
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(PackageName), Name, RF_Public | RF_Standalone);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(Description);
		const FPolygonGroupID Group = Description.CreatePolygonGroup();
		TArray<FVertexID> Vertices;
		for (int32 Y = 0; Y <= Quads; ++Y)
		{
			for (int32 X = 0; X <= Quads; ++X)
			{
				const FVertexID Vertex = Description.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, FMath::Sin(X * 0.1f) * 50.0f) * Scale;
				Vertices.Add(Vertex);
			}
		}
		auto Corner = [&](int32 X, int32 Y) {
			const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertices[Y * (Quads + 1) + X]);
			Attributes.GetVertexInstanceUVs()[Instance] = FVector2f(float(X) / Quads, float(Y) / Quads);
			return Instance;
		};
		for (int32 Y = 0; Y < Quads; ++Y)
		{
			for (int32 X = 0; X < Quads; ++X)
			{
				const FVertexInstanceID A = Corner(X, Y), B = Corner(X + 1, Y), C = Corner(X + 1, Y + 1), D = Corner(X, Y + 1);
				const FVertexInstanceID First[3] = {A, C, B};
				const FVertexInstanceID Second[3] = {A, D, C};
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(First, 3));
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Second, 3));
			}
		}
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Ground"), TEXT("Ground")));
		return Mesh;
	}

	void Report(const char* Phase, double Seconds, int64 Triangles)
	{
		std::printf("%-52s %8.3f s  %12.0f triangles/s   peak memory %7.1f MiB\n", Phase, Seconds, double(Triangles) / Seconds, UE::Benchmarks::PeakMiB());
	}
}

int main()
{
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-geometry-key-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	int32 Failed = 0;

	UStaticMesh* Mesh = GridMesh(TEXT("/Game/Bench/SM_Ground"), TEXT("SM_Ground"), GridQuads, 1.0f);
	UStaticMesh* Larger = GridMesh(TEXT("/Game/Bench/SM_GroundLarger"), TEXT("SM_GroundLarger"), GridQuads, 1.1f);
	const int64 Triangles = Mesh->GetMeshDescription(0)->Triangles().Num();
	std::printf("mesh: %lld triangles, %d vertices\n", (long long)Triangles, Mesh->GetMeshDescription(0)->Vertices().Num());

	double Start = UE::Benchmarks::NowSeconds();
	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
	Report("geometry key of a 1,000,000-triangle mesh", UE::Benchmarks::NowSeconds() - Start, Triangles);
	std::printf("  key %s\n", TCHAR_TO_UTF8(*Key.Hash));
	if (!Key.IsValid()) { std::printf("  no key was computed\n"); ++Failed; }

	Start = UE::Benchmarks::NowSeconds();
	FString Reason;
	const bool bSame = FTeskuGeometryKey::SameShape(Mesh, Larger, &Reason);
	Report("same shape as a copy 10 % larger (both keys)", UE::Benchmarks::NowSeconds() - Start, Triangles * 2);
	if (!bSame) { std::printf("  not the same shape: %s\n", TCHAR_TO_UTF8(*Reason)); ++Failed; }

	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Failed == 0 ? 0 : 1;
}
