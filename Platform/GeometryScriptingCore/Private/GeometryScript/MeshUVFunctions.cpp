/*
 * Lays out the UV layers of a mesh: automatic charts, box projection, repacking and setting the
 * number of layers. Each operation is written once against FMeshAccess and has two entry points,
 * one for a mesh object that reports to Debug and one for a plain mesh that returns the error
 * text. The layouts check the layer, read the mesh into charts, compute on those, and write last,
 * so a reported failure leaves the layer untouched. Ids gathered while reading are used again
 * while writing, so the mesh must not change in between.
 */
#include "GeometryScript/MeshUVFunctions.h"

#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMesh/DynamicMeshAttributeSet.h"
#include "Parameterization/UVChartLayout.h"
#include "Testing/GeometryScriptUVTesting.h"
#include "UDynamicMesh.h"

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshUVFunctions)

namespace UE::Geometry::MeshUVFunctionsPrivate
{
	// Shared by the whole process and kept until it is set again. CheckLayer reads it, so the
	// layouts fail while it is on, but SetUVSetCount does not.
	bool bFailForTests = false;

	/** Charts grow while faces stay this close to the first one's direction. */
	constexpr double XAtlasConeDegrees = 45.0;
	// The wider cone lets a chart follow more curvature before a new one starts, which means fewer
	// charts but more stretch.
	constexpr double PatchConeDegrees = 70.0;
	constexpr double GutterTexels = 2.0;
	constexpr int32 MaxUVSets = 8;

	void Fail(UGeometryScriptDebug* Debug, const TCHAR* Message, EGeometryScriptErrorType Type = EGeometryScriptErrorType::OperationFailed)
	{
		AppendError(Debug, Type, FText::FromString(Message));
	}

	/** Why a layout function cannot work on a mesh: the kind of error and its text. */
	struct FUVFailure
	{
		EGeometryScriptErrorType Type = EGeometryScriptErrorType::OperationFailed;
		FString Text;
	};
	using FUVOutcome = TOptional<FUVFailure>;

	FUVFailure Failure(const FString& Text, EGeometryScriptErrorType Type = EGeometryScriptErrorType::OperationFailed) { return FUVFailure{Type, Text}; }

	/**
	 * How a layout function reaches its mesh: Read hands it over to be read, Write to be changed.
	 * On a dynamic mesh object these are its ProcessMesh and EditMesh (which tell its listeners), on
	 * a mesh of the caller's own the mesh itself.
	 */
	struct FMeshAccess
	{
		// Both members only refer to their callables and do not own them, so the callables must
		// outlive the FMeshAccess.
		TFunctionRef<void(TFunctionRef<void(const FDynamicMesh3&)>)> Read;
		TFunctionRef<void(TFunctionRef<void(FDynamicMesh3&)>, EDynamicMeshChangeType, EDynamicMeshAttributeChangeFlags)> Write;
	};

	/** Runs a layout function on the object, its failure reported to Debug. */
	void OnObject(UDynamicMesh* TargetMesh, UGeometryScriptDebug* Debug, TFunctionRef<FUVOutcome(const FMeshAccess&)> Work)
	{
		// Checked here once, so the layout functions never meet a null mesh.
		if (!TargetMesh) { Fail(Debug, TEXT("The target mesh is null."), EGeometryScriptErrorType::InvalidInputs); return; }
		// Read and Write are named locals because FMeshAccess only refers to them; temporaries
		// would be gone before Work runs.
		const auto Read = [TargetMesh](TFunctionRef<void(const FDynamicMesh3&)> Reader) { TargetMesh->ProcessMesh(Reader); };
		const auto Write = [TargetMesh](TFunctionRef<void(FDynamicMesh3&)> Editor, EDynamicMeshChangeType Change, EDynamicMeshAttributeChangeFlags Flags)
		{
			TargetMesh->EditMesh(Editor, Change, Flags);
		};
		const FMeshAccess Access{Read, Write};
		const FUVOutcome Outcome = Work(Access);
		if (Outcome.IsSet()) { Fail(Debug, *Outcome->Text, Outcome->Type); }
	}

	/** Runs a layout function on a mesh of the caller's own: empty when done, else the error's text. */
	FString OnMesh(FDynamicMesh3& Mesh, TFunctionRef<FUVOutcome(const FMeshAccess&)> Work)
	{
		const auto Read = [&Mesh](TFunctionRef<void(const FDynamicMesh3&)> Reader) { Reader(Mesh); };
		// A plain mesh has no listeners to tell, so the change type and flags are ignored.
		const auto Write = [&Mesh](TFunctionRef<void(FDynamicMesh3&)> Editor, EDynamicMeshChangeType, EDynamicMeshAttributeChangeFlags) { Editor(Mesh); };
		const FMeshAccess Access{Read, Write};
		const FUVOutcome Outcome = Work(Access);
		// Empty text means success, so a failure must always carry some text. The kind of error is
		// not passed on.
		return Outcome.IsSet() ? Outcome->Text : FString();
	}

	/** Why the layer may not be laid out, if it may not. */
	FUVOutcome CheckLayer(const FMeshAccess& Mesh, int32 UVSetIndex)
	{
		bool bHasLayer = false;
		// The attributes are tested first because a mesh without them has no layers to ask for.
		// Later steps rely on this check and use the layer without testing it again.
		Mesh.Read([&](const FDynamicMesh3& Read) { bHasLayer = Read.HasAttributes() && Read.Attributes()->GetUVLayer(UVSetIndex) != nullptr; });
		if (!bHasLayer) { return Failure(FString::Printf(TEXT("UV set %d does not exist on the mesh."), UVSetIndex), EGeometryScriptErrorType::InvalidInputs); }
		if (bFailForTests) { return Failure(TEXT("The UV layout could not be computed.")); }
		return {};
	}

	/** The mesh as dense points and triangles, in triangle id order, with the ids they came from. */
	struct FDenseMesh
	{
		TArray<FVector3d> Points;
		TArray<FIndex3i> Triangles;
		TArray<int32> VertexIds;
		TArray<int32> TriangleIds;
	};

	// Numbers the used vertices in the order the triangles first meet them. Triangles (5, 9, 7)
	// and (7, 9, 2) become (0, 1, 2) and (2, 1, 3), with VertexIds 5, 9, 7, 2. Corner order is
	// kept, which WriteCharts needs to match elements to corners. An empty OnlyTriangles means the
	// whole mesh.
	FDenseMesh Densify(const FDynamicMesh3& Mesh, const TArray<int32>& OnlyTriangles)
	{
		FDenseMesh Dense;
		TArray<int32> Local;
		// Sized by the largest id rather than the count, since vertex ids may have gaps.
		Local.Init(INDEX_NONE, Mesh.MaxVertexID());
		const TArray<int32> Ids = OnlyTriangles.IsEmpty() ? Mesh.TriangleIndices() : OnlyTriangles;
		for (const int32 Tid : Ids)
		{
			// A caller's list may name triangles that are gone, so TriangleIds can be shorter than
			// the list.
			if (!Mesh.IsTriangle(Tid)) { continue; }
			const FIndex3i T = Mesh.GetTriangle(Tid);
			FIndex3i Corners;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				int32& At = Local[T[Corner]];
				if (At == INDEX_NONE)
				{
					At = Dense.Points.Add(Mesh.GetVertex(T[Corner]));
					Dense.VertexIds.Add(T[Corner]);
				}
				Corners[Corner] = At;
			}
			Dense.Triangles.Add(Corners);
			Dense.TriangleIds.Add(Tid);
		}
		return Dense;
	}

	/** The chart UVs (counter-clockwise in U and 1 - V) as layer values. */
	FVector2f ToLayer(const FVector2d& UV) { return FVector2f(float(UV.X), float(1.0 - UV.Y)); }
	// The inverse of ToLayer: a chart point (0.25, 0.2) is stored as (0.25, 0.8) and read back as
	// (0.25, 0.2), up to float precision.
	FVector2d FromLayer(const FVector2f& UV) { return FVector2d(UV.X, 1.0 - double(UV.Y)); }

	/** Replaces the layer's triangles that the charts hold: one new element per chart corner. */
	void WriteCharts(FDynamicMesh3& Mesh, int32 UVSetIndex, const FDenseMesh& Dense, const TArray<FUVLayoutChart>& Charts, bool bClearLayer)
	{
		FDynamicMeshUVOverlay* Layer = Mesh.Attributes()->GetUVLayer(UVSetIndex);
		// Only right when the charts cover the whole mesh, since triangles outside them would lose
		// their UVs.
		if (bClearLayer) { Layer->ClearElements(); }
		for (const FUVLayoutChart& Chart : Charts)
		{
			TArray<int32> Elements;
			Elements.Reserve(Chart.UVs.Num());
			// Elements runs parallel to Chart.UVs, so a chart's local corner index finds its
			// element directly. Charts never share elements, which makes every chart border a
			// seam.
			for (const FVector2d& UV : Chart.UVs) { Elements.Add(Layer->AppendElement(ToLayer(UV))); }
			for (int32 Tri = 0; Tri < Chart.Triangles.Num(); ++Tri)
			{
				const FIndex3i& Local = Chart.Triangles[Tri];
				// Two steps back to the mesh: the chart's triangle to its dense index, then the
				// dense index to the triangle id.
				const int32 Tid = Dense.TriangleIds[Chart.SourceTriangles[Tri]];
				Layer->SetTriangle(Tid, FIndex3i(Elements[Local.A], Elements[Local.B], Elements[Local.C]), Mesh.GetTriangle(Tid));
			}
		}
		// The replaced triangles may leave old elements that nothing uses any more.
		if (!bClearLayer) { Layer->FreeUnusedElements(); }
	}

	/** Automatic charts of the whole mesh. */
	FUVOutcome AutoCharts(const FMeshAccess& Mesh, int32 UVSetIndex, double ConeDegrees, bool bPack, const FGeometryScriptRepackUVsOptions& Packing)
	{
		// An outcome that is set converts to true, so this returns the problem and goes on when
		// there is none.
		if (FUVOutcome Problem = CheckLayer(Mesh, UVSetIndex)) { return Problem; }
		FDenseMesh Dense;
		Mesh.Read([&](const FDynamicMesh3& Read) { Dense = Densify(Read, {}); });
		if (Dense.Triangles.IsEmpty()) { return Failure(TEXT("The mesh has no triangles to lay out.")); }
		TArray<FUVLayoutChart> Charts = UVLayout::BuildProjectedCharts(Dense.Points, Dense.Triangles, ConeDegrees);
		// Without packing, the charts are written with the coordinates the projection gave them.
		if (bPack && !UVLayout::PackCharts(Charts, Packing.TargetImageWidth, GutterTexels, Packing.bOptimizeIslandRotation))
		{
			return Failure(TEXT("The mesh's charts have no area to pack."));
		}
		Mesh.Write([&](FDynamicMesh3& Edit) { WriteCharts(Edit, UVSetIndex, Dense, Charts, true); },
			EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::UVs);
		return {};
	}

	/** The face of a box a normal points at most: axis 0..2, and its sign. */
	int32 BoxSide(const FVector3d& Normal)
	{
		const FVector3d Abs(FMath::Abs(Normal.X), FMath::Abs(Normal.Y), FMath::Abs(Normal.Z));
		// Ties go to the earlier axis: (1, 1, 0) is X. The zero normal of a degenerate triangle
		// also ends up on X, as side 0.
		const int32 Axis = Abs.X >= Abs.Y && Abs.X >= Abs.Z ? 0 : (Abs.Y >= Abs.Z ? 1 : 2);
		// Sides pair up by axis, even for positive and odd for negative: (0, 0, -1) has axis 2 and
		// gives side 5.
		return Axis * 2 + (Normal[Axis] < 0.0 ? 1 : 0);
	}

	// Undoes BoxSide's numbering: side 5 has axis 5 / 2 = 2 and an odd remainder, so it gives (0,
	// 0, -1).
	FVector3d SideAxis(int32 Side)
	{
		FVector3d Axis = FVector3d::ZeroVector;
		Axis[Side / 2] = Side % 2 ? -1.0 : 1.0;
		return Axis;
	}
}

namespace UE::Geometry::MeshUVFunctionsPrivate
{
	FUVOutcome SetUVSetCount(const FMeshAccess& Mesh, int32 NumUVSets)
	{
		if (NumUVSets < 1 || NumUVSets > MaxUVSets)
		{
			return Failure(FString::Printf(TEXT("A mesh carries 1 to %d UV sets, not %d."), MaxUVSets, NumUVSets), EGeometryScriptErrorType::InvalidInputs);
		}
		Mesh.Write([&](FDynamicMesh3& Edit)
		{
			// The layers live in the attribute set, so it has to exist before their number can be
			// set.
			if (!Edit.HasAttributes()) { Edit.EnableAttributes(); }
			Edit.Attributes()->SetNumUVLayers(NumUVSets);
		}, EDynamicMeshChangeType::AttributeEdit, EDynamicMeshAttributeChangeFlags::UVs);
		return {};
	}
}

UDynamicMesh* UGeometryScriptLibrary_MeshUVFunctions::SetNumUVSets(UDynamicMesh* TargetMesh, int32 NumUVSets, UGeometryScriptDebug* Debug)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	OnObject(TargetMesh, Debug, [&](const FMeshAccess& Mesh) { return SetUVSetCount(Mesh, NumUVSets); });
	return TargetMesh;
}

UDynamicMesh* UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptXAtlasOptions Options,
	UGeometryScriptDebug* Debug)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	// Charts are always packed here, with default packing options.
	OnObject(TargetMesh, Debug, [&](const FMeshAccess& Mesh) { return AutoCharts(Mesh, UVSetIndex, XAtlasConeDegrees, true, FGeometryScriptRepackUVsOptions()); });
	return TargetMesh;
}

UDynamicMesh* UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptPatchBuilderOptions Options,
	UGeometryScriptDebug* Debug)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	OnObject(TargetMesh, Debug, [&](const FMeshAccess& Mesh) { return AutoCharts(Mesh, UVSetIndex, PatchConeDegrees, Options.bAutoPack, Options.PackingOptions); });
	return TargetMesh;
}

namespace UE::Geometry::MeshUVFunctionsPrivate
{
	FUVOutcome BoxProjection(const FMeshAccess& Mesh, int32 UVSetIndex, const FTransform& BoxTransform, const FGeometryScriptMeshSelection& Selection, int32 MinIslandTriCount)
	{
		if (FUVOutcome Problem = CheckLayer(Mesh, UVSetIndex)) { return Problem; }
		TArray<int32> Only;
		// For an empty selection Only stays empty, which Densify takes as the whole mesh and the
		// final write as leave to clear the layer.
		if (!Selection.IsEmpty() && Selection.GetSelectionType() == EGeometryScriptMeshSelectionType::Triangles) { Only = Selection.GetIds(); }
		FDenseMesh Dense;
		Mesh.Read([&](const FDynamicMesh3& Read) { Dense = Densify(Read, Only); });
		if (Dense.Triangles.IsEmpty()) { return Failure(TEXT("The mesh has no triangles to project.")); }

		// Positions in the box's frame; each triangle goes to the side it faces most.
		TArray<FVector3d> Local;
		for (const FVector3d& P : Dense.Points) { Local.Add(BoxTransform.InverseTransformPosition(P)); }
		TArray<int32> SideOf;
		// The cross product of two edges is not normalised, as BoxSide only compares its
		// components. It is taken from box space points, so the box's rotation and scale decide
		// the side.
		for (const FIndex3i& T : Dense.Triangles) { SideOf.Add(BoxSide((Local[T.B] - Local[T.A]) ^ (Local[T.C] - Local[T.A]))); }

		// Islands: triangles of one side joined across shared edges; small ones join a neighbour's side.
		const TArray<TArray<int32>> Neighbours = UVLayout::EdgeNeighbours(Dense.Triangles);
		TArray<int32> IslandOf;
		TArray<TArray<int32>> Islands;
		// Rebuilds both lists from SideOf by flood fill. It runs again after merging, so it must
		// start from empty lists.
		auto Gather = [&]()
		{
			IslandOf.Init(INDEX_NONE, Dense.Triangles.Num());
			Islands.Reset();
			for (int32 Start = 0; Start < Dense.Triangles.Num(); ++Start)
			{
				if (IslandOf[Start] != INDEX_NONE) { continue; }
				const int32 Island = Islands.AddDefaulted();
				Islands[Island].Add(Start);
				IslandOf[Start] = Island;
				// The island is its own work queue: triangles added below are visited by this same
				// loop, so the count is read anew at each step.
				for (int32 Index = 0; Index < Islands[Island].Num(); ++Index)
				{
					for (const int32 Next : Neighbours[Islands[Island][Index]])
					{
						// Marking a triangle as it is queued keeps it from being added twice by
						// two neighbours.
						if (IslandOf[Next] == INDEX_NONE && SideOf[Next] == SideOf[Start]) { IslandOf[Next] = Island; Islands[Island].Add(Next); }
					}
				}
			}
		};
		Gather();
		bool bMerged = false;
		for (const TArray<int32>& Island : Islands)
		{
			// With a minimum of 3, islands of one or two triangles are merged. A minimum of 1 or
			// less merges nothing.
			if (Island.Num() >= MinIslandTriCount) { continue; }
			int32 Best = INDEX_NONE;
			for (const int32 Tri : Island)
			{
				for (const int32 Next : Neighbours[Tri])
				{
					// Looks for the largest island across the border; on a tie the first one found
					// stays. Sizes and membership are those of the first Gather, since merging
					// changes only SideOf.
					if (IslandOf[Next] != IslandOf[Tri] && (Best == INDEX_NONE || Islands[IslandOf[Next]].Num() > Islands[IslandOf[Best]].Num())) { Best = Next; }
				}
			}
			// An island with no neighbour on another island has nowhere to go and stays as it is.
			if (Best == INDEX_NONE) { continue; }
			for (const int32 Tri : Island) { SideOf[Tri] = SideOf[Best]; }
			bMerged = true;
		}
		// The sides have changed, so the islands must be gathered again before charts are cut from
		// them.
		if (bMerged) { Gather(); }

		FUVLayoutChart Whole;
		Whole.Points = Local;
		Whole.Triangles = Dense.Triangles;
		TArray<FUVLayoutChart> Charts;
		for (const TArray<int32>& Island : Islands)
		{
			FUVLayoutChart Chart = UVLayout::SubChart(Whole, Island);
			// An island's triangles all share one side, so the first one speaks for the rest,
			// merged ones included.
			UVLayout::ProjectChart(Chart, SideAxis(SideOf[Island[0]]));
			Charts.Add(MoveTemp(Chart));
		}
		// A projected island may still lie over itself (a curled surface): split it where it does.
		UVLayout::SplitOverlappingCharts(Charts);
		// With a selection the layer is not cleared, so triangles outside it keep their UVs.
		Mesh.Write([&](FDynamicMesh3& Edit) { WriteCharts(Edit, UVSetIndex, Dense, Charts, Only.IsEmpty()); },
			EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::UVs);
		return {};
	}
}

UDynamicMesh* UGeometryScriptLibrary_MeshUVFunctions::SetMeshUVsFromBoxProjection(UDynamicMesh* TargetMesh, int32 UVSetIndex, FTransform BoxTransform,
	FGeometryScriptMeshSelection Selection, int32 MinIslandTriCount, UGeometryScriptDebug* Debug)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	OnObject(TargetMesh, Debug, [&](const FMeshAccess& Mesh) { return BoxProjection(Mesh, UVSetIndex, BoxTransform, Selection, MinIslandTriCount); });
	return TargetMesh;
}

namespace UE::Geometry::MeshUVFunctionsPrivate
{
	// Moves whole islands and keeps their seams: elements are grouped into charts, packed, and
	// written back under the same ids.
	FUVOutcome Repack(const FMeshAccess& Mesh, int32 UVSetIndex, const FGeometryScriptRepackUVsOptions& RepackOptions)
	{
		if (FUVOutcome Problem = CheckLayer(Mesh, UVSetIndex)) { return Problem; }

		// Islands are the layer's elements joined by the triangles that use them.
		TArray<FUVLayoutChart> Charts;
		// For each chart, the layer element behind each local point, in the same order as
		// Chart.UVs. The write at the end depends on that order.
		TArray<TArray<int32>> ElementsOf;
		Mesh.Read([&](const FDynamicMesh3& Read)
		{
			const FDynamicMeshUVOverlay* Layer = Read.Attributes()->GetUVLayer(UVSetIndex);
			TArray<int32> Parent;
			// Indexed by element id, so gaps in the ids are simply roots that no triangle uses.
			Parent.SetNum(Layer->MaxElementID());
			for (int32 Index = 0; Index < Parent.Num(); ++Index) { Parent[Index] = Index; }
			// Finds the representative of an element's island, shortening the path on the way so
			// that later lookups are quick.
			auto Root = [&Parent](int32 Id) { while (Parent[Id] != Id) { Parent[Id] = Parent[Parent[Id]]; Id = Parent[Id]; } return Id; };
			TArray<int32> Set;
			for (const int32 Tid : Read.TriangleIndices())
			{
				if (!Layer->IsSetTriangle(Tid)) { continue; }
				const FIndex3i E = Layer->GetTriangle(Tid);
				// Triangles (0, 1, 2) and (2, 1, 3) share elements 1 and 2, so element 3 joins
				// root 0 and both form one island. Triangles that share only mesh vertices, as at
				// a seam, stay apart.
				Parent[Root(E.B)] = Root(E.A);
				Parent[Root(E.C)] = Root(E.A);
				Set.Add(Tid);
			}
			TMap<int32, int32> ChartOfRoot;
			TArray<TMap<int32, int32>> LocalOf;
			// A second pass, because a root is final only once every triangle has been joined.
			for (const int32 Tid : Set)
			{
				const FIndex3i E = Layer->GetTriangle(Tid);
				const int32 R = Root(E.A);
				int32* Found = ChartOfRoot.Find(R);
				// Charts, ElementsOf and LocalOf grow together, so one index serves all three.
				if (!Found) { Found = &ChartOfRoot.Add(R, Charts.AddDefaulted()); ElementsOf.AddDefaulted(); LocalOf.AddDefaulted(); }
				FUVLayoutChart& Chart = Charts[*Found];
				FIndex3i T;
				for (int32 C = 0; C < 3; ++C)
				{
					int32* Local = LocalOf[*Found].Find(E[C]);
					if (!Local)
					{
						// An element used by several triangles is added once, and its local index
						// is reused.
						Local = &LocalOf[*Found].Add(E[C], Chart.UVs.Add(FromLayer(Layer->GetElement(E[C]))));
						ElementsOf[*Found].Add(E[C]);
						const int32 Vertex = Layer->GetParentVertex(E[C]);
						// Points must stay parallel to UVs, so an element without a valid parent
						// vertex still gets an entry.
						Chart.Points.Add(Read.IsVertex(Vertex) ? Read.GetVertex(Vertex) : FVector3d::ZeroVector);
					}
					T[C] = *Local;
				}
				Chart.Triangles.Add(T);
			}
		});
		if (Charts.IsEmpty() || !UVLayout::PackCharts(Charts, RepackOptions.TargetImageWidth, GutterTexels, RepackOptions.bOptimizeIslandRotation))
		{
			return Failure(TEXT("The UV set has no islands with area to pack."));
		}
		Mesh.Write([&](FDynamicMesh3& Edit)
		{
			FDynamicMeshUVOverlay* Layer = Edit.Attributes()->GetUVLayer(UVSetIndex);
			for (int32 Chart = 0; Chart < Charts.Num(); ++Chart)
			{
				// Only values change; the triangles keep their elements, which is why this is an
				// attribute edit.
				for (int32 Local = 0; Local < ElementsOf[Chart].Num(); ++Local) { Layer->SetElement(ElementsOf[Chart][Local], ToLayer(Charts[Chart].UVs[Local])); }
			}
		}, EDynamicMeshChangeType::AttributeEdit, EDynamicMeshAttributeChangeFlags::UVs);
		return {};
	}
}

UDynamicMesh* UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(UDynamicMesh* TargetMesh, int32 UVSetIndex, FGeometryScriptRepackUVsOptions RepackOptions,
	UGeometryScriptDebug* Debug)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	OnObject(TargetMesh, Debug, [&](const FMeshAccess& Mesh) { return Repack(Mesh, UVSetIndex, RepackOptions); });
	return TargetMesh;
}

// The functions from here on serve callers holding a plain mesh: they return an empty string when
// done, else the reason.
FString UE::Geometry::SetNumUVSetsOf(FDynamicMesh3& Mesh, int32 NumUVSets)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	return OnMesh(Mesh, [&](const FMeshAccess& Access) { return SetUVSetCount(Access, NumUVSets); });
}

FString UE::Geometry::AutoGenerateXAtlasUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptXAtlasOptions& Options)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	return OnMesh(Mesh, [&](const FMeshAccess& Access) { return AutoCharts(Access, UVSetIndex, XAtlasConeDegrees, true, FGeometryScriptRepackUVsOptions()); });
}

FString UE::Geometry::AutoGeneratePatchBuilderUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptPatchBuilderOptions& Options)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	return OnMesh(Mesh, [&](const FMeshAccess& Access) { return AutoCharts(Access, UVSetIndex, PatchConeDegrees, Options.bAutoPack, Options.PackingOptions); });
}

FString UE::Geometry::SetUVsFromBoxProjection(FDynamicMesh3& Mesh, int32 UVSetIndex, const FTransform& BoxTransform, const FGeometryScriptMeshSelection& Selection,
	int32 MinIslandTriCount)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	return OnMesh(Mesh, [&](const FMeshAccess& Access) { return BoxProjection(Access, UVSetIndex, BoxTransform, Selection, MinIslandTriCount); });
}

FString UE::Geometry::RepackUVs(FDynamicMesh3& Mesh, int32 UVSetIndex, const FGeometryScriptRepackUVsOptions& Options)
{
	using namespace UE::Geometry::MeshUVFunctionsPrivate;
	return OnMesh(Mesh, [&](const FMeshAccess& Access) { return Repack(Access, UVSetIndex, Options); });
}

void UE::Testing::SetUVFunctionsFail(bool bFail)
{
	UE::Geometry::MeshUVFunctionsPrivate::bFailForTests = bFail;
}
