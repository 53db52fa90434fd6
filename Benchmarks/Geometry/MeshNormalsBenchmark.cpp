// The smooth normals and tangents of a grid the size of a large import (about 1,000,000 triangles, one
// instance per corner, welded vertices, UVs along the grid, no hard edge) and the bake of a Y-up root's
// turn and scale over it, as the stage import runs them: each step's wall time and the processor time
// of the whole process (the steps spread over the job system's workers), against a plain copy of the
// description measured in the same run. The digest of each step's arrays is printed too, so two
// builds can be checked to give the same values bit for bit. The steps are library calls an import
// makes on a worker: there is no engine loop here to keep free.
#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "Testing/MeshFrameDigest.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	double ProcessCpuSeconds()
	{
		struct rusage Usage;
		getrusage(RUSAGE_SELF, &Usage);
		return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) + double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) * 1e-6;
	}

	/** A welded, gently bumpy grid of Side x Side quads as two triangles each, every corner an instance of its own. */
	FMeshDescription MakeGrid(int32 Side)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		const int32 Row = Side + 1;
		const FVertexID FirstVertex = Mesh.CreateVertices(Row * Row);
		const TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();
		for (int32 Y = 0; Y < Row; ++Y)
		{
			for (int32 X = 0; X < Row; ++X)
			{
				Positions[FVertexID(FirstVertex.GetValue() + Y * Row + X)] = FVector3f(X * 1.5f, Y * 1.5f, FMath::Sin(X * 0.05f) * FMath::Cos(Y * 0.07f) * 4.0f);
			}
		}
		TArray<FVertexID> CornerVertices;
		CornerVertices.Reserve(Side * Side * 6);
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const int32 A = Y * Row + X, B = (Y + 1) * Row + X, C = (Y + 1) * Row + X + 1, D = Y * Row + X + 1;
				for (const int32 Vertex : {A, B, C, A, C, D}) { CornerVertices.Add(FVertexID(FirstVertex.GetValue() + Vertex)); }
			}
		}
		const FVertexInstanceID FirstInstance = Mesh.CreateVertexInstances(CornerVertices);
		const TVertexInstanceAttributesRef<FVector2f> UVs = Attributes.GetVertexInstanceUVs();
		TArray<FVertexInstanceID> Corners;
		Corners.SetNumUninitialized(CornerVertices.Num());
		for (int32 Corner = 0; Corner < Corners.Num(); ++Corner)
		{
			Corners[Corner] = FVertexInstanceID(FirstInstance.GetValue() + Corner);
			const FVector3f& Position = Positions[CornerVertices[Corner]];
			UVs[Corners[Corner]] = FVector2f(Position.X / (Side * 1.5f), Position.Y / (Side * 1.5f));
		}
		Mesh.CreateTriangles(Group, Corners);
		return Mesh;
	}

	struct FTimes
	{
		double Wall = 0.0;
		double Cpu = 0.0;
	};

	template <typename FunctionType>
	FTimes Time(FunctionType&& Function)
	{
		const double Cpu = ProcessCpuSeconds();
		const double Start = UE::Benchmarks::NowSeconds();
		Function();
		return {UE::Benchmarks::NowSeconds() - Start, ProcessCpuSeconds() - Cpu};
	}
}

int main(int ArgCount, char** Args)
{
	const int32 Triangles = ArgCount > 1 ? std::atoi(Args[1]) : 1000000;
	const int32 Rounds = ArgCount > 2 ? std::atoi(Args[2]) : 3;
	int32 Side = 2;
	while (Side * Side * 2 < Triangles) { ++Side; }
	const FMeshDescription Grid = MakeGrid(Side);
	std::printf("%d triangles (%d x %d quads), %d vertices, %d instances\n", Grid.Triangles().Num(), Side, Side, Grid.Vertices().Num(), Grid.VertexInstances().Num());
	// The import's bake: a Y-up root turned to Z-up, with a scale.
	const FTransform Bake(FQuat(FVector::XAxisVector, UE_DOUBLE_HALF_PI), FVector::ZeroVector, FVector(2.54));
	FTimes Best[3] = {{1e9, 1e9}, {1e9, 1e9}, {1e9, 1e9}};
	FString Digests[2];
	for (int32 Round = 0; Round < Rounds; ++Round)
	{
		FMeshDescription Copy;
		const FTimes CopyTime = Time([&] { Copy = Grid; });
		// The import's description has its lists of who uses each element made.
		Copy.MakeDerivedLinks();
		const FTimes Normals = Time([&] { FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Copy, EComputeNTBsFlags::WeightedNTBs); });
		Digests[0] = UE::Testing::MeshFrameDigest(Copy);
		const FTimes Baked = Time([&] { FStaticMeshOperations::ApplyTransform(Copy, Bake, true); });
		Digests[1] = UE::Testing::MeshFrameDigest(Copy);
		const FTimes Round3[3] = {CopyTime, Normals, Baked};
		for (int32 Step = 0; Step < 3; ++Step)
		{
			Best[Step].Wall = FMath::Min(Best[Step].Wall, Round3[Step].Wall);
			Best[Step].Cpu = FMath::Min(Best[Step].Cpu, Round3[Step].Cpu);
		}
	}
	const char* const Names[3] = {"copy of the description (reference)", "normals and tangents", "transform bake"};
	for (int32 Step = 0; Step < 3; ++Step)
	{
		std::printf("  %-40s %8.3f s wall  %8.3f s cpu  %6.2fx reference cpu  %s\n", Names[Step], Best[Step].Wall, Best[Step].Cpu, Best[Step].Cpu / Best[0].Cpu,
			Step == 0 ? "" : TCHAR_TO_UTF8(*(TEXT("digest ") + Digests[Step - 1])));
	}
	std::printf("  best of %d rounds; peak memory %.1f MiB\n", Rounds, UE::Benchmarks::PeakMiB());
	std::printf("  ");
	UE::Benchmarks::FStallMeter::PrintNoGameThreadWork("the steps are library calls an import makes on a worker");
	return 0;
}
