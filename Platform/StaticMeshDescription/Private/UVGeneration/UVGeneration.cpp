// The UV generator of mesh descriptions: charts are the islands of shared vertex instances (a chart
// is cut only where instances already differ, so the instance count never changes), laid flat and
// packed by the stand-in's one chart engine. A chart that cannot be laid flat without folding or
// overlapping itself, as a closed region without a seam cannot, fails the whole generation.
#include "StaticMeshOperations.h"

#include "Parameterization/UVChartLayout.h"
#include "StaticMeshAttributes.h"
#include "Testing/UVGenerationTesting.h"

namespace Tesku::Private::UVGeneration
{
	TFunction<bool(const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>&)> Override;

	/** Charts whose normals stay within this angle of their mean are projected; others are laid onto a circle. */
	constexpr double ProjectionConeDegrees = 60.0;
	constexpr double GutterTexels = 4.0;

	int32 FindRoot(TArray<int32>& Parent, int32 Id)
	{
		while (Parent[Id] != Id)
		{
			Parent[Id] = Parent[Parent[Id]];
			Id = Parent[Id];
		}
		return Id;
	}
}

void UE::Testing::SetGenerateUVOverride(TFunction<bool(const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>&)> InOverride)
{
	Tesku::Private::UVGeneration::Override = MoveTemp(InOverride);
}

bool FStaticMeshOperations::GenerateUV(const FMeshDescription& MeshDescription, const FGenerateUVOptions& Options, TMap<FVertexInstanceID, FVector2D>& OutTexCoords)
{
	using namespace Tesku::Private::UVGeneration;
	using UE::Geometry::FUVLayoutChart;
	OutTexCoords.Reset();
	if (Override) { return Override(MeshDescription, OutTexCoords); }
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(MeshDescription).GetVertexPositions();
	if (!Positions.IsValid() || MeshDescription.Triangles().Num() == 0) { return false; }

	const int32 Slots = MeshDescription.VertexInstances().GetArraySize();
	TArray<int32> Parent;
	Parent.SetNum(Slots);
	for (int32 Index = 0; Index < Slots; ++Index) { Parent[Index] = Index; }
	for (const FTriangleID Triangle : MeshDescription.Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexInstanceID> Corners = MeshDescription.GetTriangleVertexInstances(Triangle);
		const int32 Root = FindRoot(Parent, Corners[0].GetValue());
		for (int32 Corner = 1; Corner < 3; ++Corner)
		{
			const int32 Other = FindRoot(Parent, Corners[Corner].GetValue());
			if (Other != Root) { Parent[Other] = Root; }
		}
	}
	// Charts in the order their first triangle comes; each chart's arrays are made once at their size,
	// since a mesh whose faces share nothing has as many charts as triangles.
	TArray<int32> ChartOfRoot;
	ChartOfRoot.Init(INDEX_NONE, Slots);
	TArray<int32> ChartTriangles;
	TArray<int32> ChartCorners;
	TArray<int32> LocalIndex;
	LocalIndex.Init(INDEX_NONE, Slots);
	for (const FTriangleID Triangle : MeshDescription.Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexInstanceID> Corners = MeshDescription.GetTriangleVertexInstances(Triangle);
		int32& Chart = ChartOfRoot[FindRoot(Parent, Corners[0].GetValue())];
		if (Chart == INDEX_NONE)
		{
			Chart = ChartTriangles.Num();
			ChartTriangles.Add(0);
			ChartCorners.Add(0);
		}
		++ChartTriangles[Chart];
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			int32& Seen = LocalIndex[Corners[Corner].GetValue()];
			if (Seen == INDEX_NONE)
			{
				Seen = 0;
				++ChartCorners[Chart];
			}
		}
	}
	TArray<FUVLayoutChart> Charts;
	Charts.SetNum(ChartTriangles.Num());
	for (int32 Chart = 0; Chart < Charts.Num(); ++Chart)
	{
		Charts[Chart].Triangles.Reserve(ChartTriangles[Chart]);
		Charts[Chart].Points.Reserve(ChartCorners[Chart]);
		Charts[Chart].SourcePoints.Reserve(ChartCorners[Chart]);
	}
	LocalIndex.Init(INDEX_NONE, Slots);
	for (const FTriangleID Triangle : MeshDescription.Triangles().GetElementIDs())
	{
		const TArrayView<const FVertexInstanceID> Corners = MeshDescription.GetTriangleVertexInstances(Triangle);
		FUVLayoutChart& Chart = Charts[ChartOfRoot[FindRoot(Parent, Corners[0].GetValue())]];
		UE::Geometry::FIndex3i Local;
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			int32& At = LocalIndex[Corners[Corner].GetValue()];
			if (At == INDEX_NONE)
			{
				const FVector3f Position = Positions[MeshDescription.GetVertexInstanceVertex(Corners[Corner])];
				if (Position.ContainsNaN()) { return false; }
				At = Chart.Points.Add(FVector3d(Position));
				Chart.SourcePoints.Add(Corners[Corner].GetValue());
			}
			Local[Corner] = At;
		}
		Chart.Triangles.Add(Local);
	}
	// The corners run as the description's do, so a chart laid counter-clockwise reads unmirrored in U and 1 - V.
	for (FUVLayoutChart& Chart : Charts)
	{
		if (!UE::Geometry::UVLayout::FlattenChart(Chart, ProjectionConeDegrees)) { return false; }
	}
	if (!UE::Geometry::UVLayout::PackCharts(Charts, FMath::Max(Options.TextureResolution, 16.0f), GutterTexels, true)) { return false; }
	OutTexCoords.Reserve(MeshDescription.VertexInstances().Num());
	for (const FUVLayoutChart& Chart : Charts)
	{
		for (int32 Local = 0; Local < Chart.SourcePoints.Num(); ++Local) { OutTexCoords.Add(FVertexInstanceID(Chart.SourcePoints[Local]), Chart.UVs[Local]); }
	}
	// Instances no triangle uses still get a coordinate: one per instance.
	for (const FVertexInstanceID Instance : MeshDescription.VertexInstances().GetElementIDs())
	{
		if (LocalIndex[Instance.GetValue()] == INDEX_NONE) { OutTexCoords.Add(Instance, FVector2D::ZeroVector); }
	}
	return true;
}
