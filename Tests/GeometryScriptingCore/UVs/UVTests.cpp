// The UV functions on dynamic meshes: automatic charts and box projection that lie flat, unfolded and
// apart in the unit square, repacking that keeps each island's shape, UV set counts, and failures
// that leave the mesh as it was.
#include <gtest/gtest.h>

#include "GeometryScript/MeshPrimitiveFunctions.h"
#include "GeometryScript/MeshUVFunctions.h"
#include "GeometryTestSupport.h"
#include "Testing/GeometryScriptUVTesting.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using UE::Geometry::FDynamicMesh3;
	using UE::Geometry::FDynamicMeshUVOverlay;
	using UE::Geometry::FIndex3i;

	/** A layer's triangles in U and 1 - V, the space in which counter-clockwise reads unmirrored. */
	TArray<TArray<FVector2d>> UVTriangles(const FDynamicMesh3& Mesh, int32 Layer, int32& OutUnset)
	{
		// Unset triangles are counted and left out, so an index into the result matches the order
		// of triangles only while OutUnset is 0.
		TArray<TArray<FVector2d>> Triangles;
		OutUnset = 0;
		const FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->GetUVLayer(Layer);
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			if (!UVs->IsSetTriangle(Tid)) { ++OutUnset; continue; }
			const FIndex3i E = UVs->GetTriangle(Tid);
			TArray<FVector2d>& Corners = Triangles.AddDefaulted_GetRef();
			for (int32 C = 0; C < 3; ++C) { Corners.Add(FVector2d(UVs->GetElement(E[C]).X, 1.0 - UVs->GetElement(E[C]).Y)); }
		}
		return Triangles;
	}

	// Half the cross product of two sides, signed by winding: (0,0), (1,0), (0,1) gives 0.5, and
	// swapping the last two corners gives -0.5.
	double UVArea(const TArray<FVector2d>& T)
	{
		return ((T[1].X - T[0].X) * (T[2].Y - T[0].Y) - (T[2].X - T[0].X) * (T[1].Y - T[0].Y)) / 2.0;
	}

	/** Whether the insides of two triangles meet by more than rounding: no edge separates them. */
	bool UVTrianglesMeet(const TArray<FVector2d>& P, const TArray<FVector2d>& Q)
	{
		// Two triangles are apart exactly when a side of one has the whole other triangle on its
		// outer side. Only A's sides are tried here, so the caller asks both ways round.
		auto Separates = [](const TArray<FVector2d>& A, const TArray<FVector2d>& B)
		{
			// The inner side of an edge is to its left in a counter-clockwise triangle and to its
			// right in a clockwise one; the sign lets one test serve both.
			const double Turn = UVArea(A) >= 0.0 ? 1.0 : -1.0;
			for (int32 Edge = 0; Edge < 3; ++Edge)
			{
				const FVector2d& From = A[Edge];
				const FVector2d& To = A[(Edge + 1) % 3];
				bool bOutside = true;
				// Zero counts as outside. Two triangles that share an edge have two corners
				// exactly on it and the third beyond, so they are separated, and the 1e-9 absorbs
				// rounding.
				for (int32 C = 0; C < 3 && bOutside; ++C) { bOutside = Turn * ((To.X - From.X) * (B[C].Y - From.Y) - (To.Y - From.Y) * (B[C].X - From.X)) <= 1e-9; }
				if (bOutside) { return true; }
			}
			return false;
		};
		return !Separates(P, Q) && !Separates(Q, P);
	}

	/** Empty when every triangle has UVs in the unit square, none runs clockwise and none overlaps another; else what is wrong. */
	std::string LayoutProblem(const UDynamicMesh* Mesh, int32 Layer = 0)
	{
		// The checks run from cheap to costly and stop at the first problem. Comparing each pair
		// once grows with the square of the triangle count, which suits the small shapes used
		// here.
		int32 Unset = 0;
		const TArray<TArray<FVector2d>> Triangles = UVTriangles(Mesh->GetMeshRef(), Layer, Unset);
		if (Unset > 0) { return std::to_string(Unset) + " triangles without UVs"; }
		for (int32 A = 0; A < Triangles.Num(); ++A)
		{
			for (const FVector2d& P : Triangles[A])
			{
				if (!(P.X >= -1e-6 && P.X <= 1.000001 && P.Y >= -1e-6 && P.Y <= 1.000001)) { return "triangle " + std::to_string(A) + " outside 0..1"; }
			}
			// Only a clearly negative area is called mirrored; a triangle squeezed to a line has
			// area 0 and passes.
			if (UVArea(Triangles[A]) < -1e-12) { return "triangle " + std::to_string(A) + " mirrored"; }
			for (int32 B = 0; B < A; ++B)
			{
				// Triangles without area cover nothing, so they are kept out of the overlap test.
				if (FMath::Abs(UVArea(Triangles[A])) > 1e-12 && FMath::Abs(UVArea(Triangles[B])) > 1e-12 && UVTrianglesMeet(Triangles[A], Triangles[B]))
				{
					return "triangles " + std::to_string(B) + " and " + std::to_string(A) + " overlap";
				}
			}
		}
		return "";
	}

	// A vertex on a seam has one element for each side of the cut, so this number grows with the
	// length of the seams while the vertex count stays the same.
	int32 ElementCount(const UDynamicMesh* Mesh, int32 Layer = 0) { return Mesh->GetMeshRef().Attributes()->GetUVLayer(Layer)->ElementCount(); }

	/** The layer's islands: elements joined by the triangles that use them. */
	int32 IslandCount(const UDynamicMesh* Mesh, int32 Layer = 0)
	{
		// Union-find over element ids: each element starts as its own root, and each triangle
		// joins its three. Every triangle must have UVs, because its ids index Parent directly.
		const FDynamicMeshUVOverlay* UVs = Mesh->GetMeshRef().Attributes()->GetUVLayer(Layer);
		TArray<int32> Parent;
		// Sized by the highest id, not the count, since ids can have gaps. An unused id stays a
		// root of its own but is not counted, as the last loop visits existing elements only.
		for (int32 Id = 0; Id < UVs->MaxElementID(); ++Id) { Parent.Add(Id); }
		auto Root = [&Parent](int32 Id) { while (Parent[Id] != Id) { Id = Parent[Id]; } return Id; };
		for (const int32 Tid : Mesh->GetMeshRef().TriangleIndices())
		{
			const FIndex3i E = UVs->GetTriangle(Tid);
			// Only a root is relinked, and only to another root, so no cycle can form and Root
			// always comes to an end.
			Parent[Root(E.B)] = Root(E.A);
			Parent[Root(E.C)] = Root(E.A);
		}
		TSet<int32> Roots;
		for (const int32 Id : UVs->ElementIndices()) { Roots.Add(Root(Id)); }
		return Roots.Num();
	}

	// A name that matches none of the four gives back the mesh with nothing appended, without an
	// error.
	UDynamicMesh* Shape(const char* Name)
	{
		UDynamicMesh* Mesh = Tesku::GeometryTests::NewMesh();
		const FGeometryScriptPrimitiveOptions Options;
		// As a std::string the comparisons below test the text rather than the pointer.
		const std::string Which(Name);
		if (Which == "box") { UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendBox(Mesh, Options, FTransform::Identity, 100, 60, 30, 2, 1, 1); }
		if (Which == "sphere") { UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(Mesh, Options, FTransform::Identity, 50, 10, 16); }
		if (Which == "cylinder") { UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendCylinder(Mesh, Options, FTransform::Identity, 50, 200, 12, 2); }
		if (Which == "torus") { UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendTorus(Mesh, Options, FTransform::Identity, FGeometryScriptRevolveOptions(), 50, 20, 16, 8); }
		return Mesh;
	}

	// Covers UV layers only: a moved vertex or a changed normal does not show, and %g rounds
	// values to six digits. A mesh without attributes gives an empty text.
	FString CopyOf(const UDynamicMesh* Mesh)
	{
		// A cheap fingerprint: every layer value and triangle's elements, in order.
		FString Text;
		const FDynamicMesh3& M = Mesh->GetMeshRef();
		for (int32 Layer = 0; M.HasAttributes() && Layer < M.Attributes()->NumUVLayers(); ++Layer)
		{
			const FDynamicMeshUVOverlay* UVs = M.Attributes()->GetUVLayer(Layer);
			for (const int32 Tid : M.TriangleIndices())
			{
				const FIndex3i E = UVs->GetTriangle(Tid);
				Text += FString::Printf(TEXT("%d,%d,%d;"), E.A, E.B, E.C);
				// An unset triangle has -1 for its elements. Its ids are still written, so losing
				// UVs changes the text, but there are no values to look up.
				for (int32 C = 0; C < 3 && E.A >= 0; ++C) { Text += FString::Printf(TEXT("%g,%g;"), UVs->GetElement(E[C]).X, UVs->GetElement(E[C]).Y); }
			}
		}
		return Text;
	}
}

// Four closed shapes, each laid out by both methods on a mesh of its own, so no run starts from
// the result of another.
TEST(FUVFunctionsTest, AutomaticChartsLieFlatApartAndInTheSquare)
{
	for (const char* Name : {"box", "sphere", "cylinder", "torus"})
	{
		for (const bool bPatches : {false, true})
		{
			UDynamicMesh* Mesh = Shape(Name);
			const int32 Vertices = Mesh->GetMeshRef().VertexCount();
			UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
			if (bPatches) { UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(Mesh, 0, FGeometryScriptPatchBuilderOptions(), Debug); }
			else { UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(Mesh, 0, FGeometryScriptXAtlasOptions(), Debug); }
			EXPECT_FALSE(Debug->HasErrors()) << Name;
			EXPECT_EQ(LayoutProblem(Mesh), "") << Name << (bPatches ? " (patches)" : " (xatlas)");
			EXPECT_GT(ElementCount(Mesh), Vertices) << Name << ": a closed surface is cut into charts";
		}
	}
}

TEST(FUVFunctionsTest, PatchesAreLargerThanAutomaticCharts)
{
	UDynamicMesh* Charts = Shape("sphere");
	UDynamicMesh* Patches = Shape("sphere");
	UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(Charts, 0, FGeometryScriptXAtlasOptions());
	UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(Patches, 0, FGeometryScriptPatchBuilderOptions());
	// Both meshes are the same sphere with the same vertices, so the difference in elements comes
	// from the cuts alone.
	EXPECT_LT(ElementCount(Patches), ElementCount(Charts)) << "fewer seams, so fewer elements";
}

TEST(FUVFunctionsTest, BoxProjectionGivesOneIslandPerSideInBoxUnitsThenPacks)
{
	UDynamicMesh* Mesh = Shape("box");
	// The shape is 30 high and stands on Z = 0, so its middle is at Z 15. A scale of 1 leaves one
	// UV unit equal to one unit of length.
	const FTransform Box(FQuat::Identity, FVector(0, 0, 15), FVector(1.0));
	UGeometryScriptLibrary_MeshUVFunctions::SetMeshUVsFromBoxProjection(Mesh, 0, Box, FGeometryScriptMeshSelection(), 2);
	EXPECT_EQ(IslandCount(Mesh), 6) << "one island per side";
	const int32 Elements = ElementCount(Mesh);
	// ForceInit starts the box empty, so the first point added sets both corners and the origin is
	// not drawn in.
	FBox2d Bounds(ForceInit);
	for (const int32 Element : Mesh->GetMeshRef().Attributes()->GetUVLayer(0)->ElementIndices())
	{
		const FVector2f UV = Mesh->GetMeshRef().Attributes()->GetUVLayer(0)->GetElement(Element);
		Bounds += FVector2d(UV.X, UV.Y);
	}
	// The sides measure 100, 60 and 30, and the longest sets the extent. A result already fitted
	// into the unit square would give at most 1.
	EXPECT_NEAR(Bounds.GetSize().GetMax(), 100.0, 1e-3) << "not packed: box units, here centimetres";
	EXPECT_NE(LayoutProblem(Mesh), "") << "the sides lie over one another before packing";

	UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(Mesh, 0, FGeometryScriptRepackUVsOptions());
	EXPECT_EQ(LayoutProblem(Mesh), "");
	// With the islands still at 6 and the elements unchanged, the packing has neither cut a side
	// further nor joined two of them.
	EXPECT_EQ(ElementCount(Mesh), Elements) << "repacking keeps the islands";
	EXPECT_EQ(IslandCount(Mesh), 6);
}

TEST(FUVFunctionsTest, RepackKeepsEachIslandsShapeAtOneCommonScale)
{
	// Two quads of one and two units, the second mirrored, as UV islands of a flat mesh.
	UDynamicMesh* Mesh = Tesku::GeometryTests::NewMesh();
	Mesh->EditMesh([](FDynamicMesh3& Edit)
	{
		FDynamicMeshUVOverlay* UVs = Edit.Attributes()->GetUVLayer(0);
		// Quad 0 has side 1 at X 0 and quad 1 has side 2 at X 10. They share no vertex and no
		// element, so each is an island of its own.
		for (int32 Quad = 0; Quad < 2; ++Quad)
		{
			const double Size = Quad + 1.0;
			const double X = Quad * 10.0;
			const int32 V[4] = {Edit.AppendVertex(FVector3d(X, 0, 0)), Edit.AppendVertex(FVector3d(X + Size, 0, 0)), Edit.AppendVertex(FVector3d(X + Size, Size, 0)),
				Edit.AppendVertex(FVector3d(X, Size, 0))};
			// Negating U mirrors the second quad in UV space while its triangles in 3D keep their
			// winding.
			const float Flip = Quad == 1 ? -1.0f : 1.0f;
			// V runs down to -Size because UVTriangles reads 1 - V. The first triangle of quad 0
			// is then read as (0,1), (1,1), (1,2) with area 0.5, and that of quad 1 as (0,1),
			// (-2,1), (-2,3) with area -2.
			const int32 E[4] = {UVs->AppendElement(FVector2f(0, 0)), UVs->AppendElement(FVector2f(Flip * float(Size), 0)),
				UVs->AppendElement(FVector2f(Flip * float(Size), -float(Size))), UVs->AppendElement(FVector2f(0, -float(Size)))};
			for (const FIndex3i& T : {FIndex3i(0, 1, 2), FIndex3i(0, 2, 3)})
			{
				const FIndex3i Tri(V[T.A], V[T.B], V[T.C]);
				UVs->SetTriangle(Edit.AppendTriangle(Tri, 0), FIndex3i(E[T.A], E[T.B], E[T.C]), Tri);
			}
		}
	});
	UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(Mesh, 0, FGeometryScriptRepackUVsOptions());
	int32 Unset = 0;
	const TArray<TArray<FVector2d>> Triangles = UVTriangles(Mesh->GetMeshRef(), 0, Unset);
	ASSERT_EQ(Triangles.Num(), 4);
	// Triangles come back in the order they were appended: 0 and 1 are the small quad, 2 and 3 the
	// large one. Corners 0 and 1 of each first triangle span a full side of the quad, so the
	// lengths compare as 1 to 2.
	const double Small = FVector2d::Distance(Triangles[0][0], Triangles[0][1]);
	const double Large = FVector2d::Distance(Triangles[2][0], Triangles[2][1]);
	EXPECT_NEAR(Large / Small, 2.0, 1e-4) << "one scale for every island";
	// Corners 0 and 2 are the ends of the diagonal, which in a square is the side times the root
	// of 2. Stretching along one axis would break this ratio.
	EXPECT_NEAR(FVector2d::Distance(Triangles[0][0], Triangles[0][2]) / Small, FMath::Sqrt(2.0), 1e-4) << "shapes kept";
	EXPECT_GT(UVArea(Triangles[0]), 0.0);
	EXPECT_LT(UVArea(Triangles[2]), 0.0) << "a turn never mirrors an island";
	for (const TArray<FVector2d>& T : Triangles)
	{
		for (const FVector2d& P : T) { EXPECT_TRUE(P.X >= 0.0 && P.X <= 1.0 && P.Y >= 0.0 && P.Y <= 1.0); }
	}
}

TEST(FUVFunctionsTest, UVSetCountsAndFailuresThatChangeNothing)
{
	UDynamicMesh* Bare = Tesku::GeometryTests::NewMesh();
	// With the attributes discarded there is no UV layer to resize, so SetNumUVSets has to create
	// the attribute set first.
	Bare->EditMesh([](FDynamicMesh3& Edit) { Edit.DiscardAttributes(); });
	UGeometryScriptLibrary_MeshUVFunctions::SetNumUVSets(Bare, 3);
	ASSERT_TRUE(Bare->GetMeshRef().HasAttributes());
	EXPECT_EQ(Bare->GetMeshRef().Attributes()->NumUVLayers(), 3);
	// A count on either side of what is accepted: both are refused, and the three layers from the
	// call above must remain.
	for (const int32 Count : {0, 9})
	{
		UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
		UGeometryScriptLibrary_MeshUVFunctions::SetNumUVSets(Bare, Count, Debug);
		EXPECT_TRUE(Debug->HasErrors()) << Count;
		EXPECT_EQ(Bare->GetMeshRef().Attributes()->NumUVLayers(), 3) << Count;
	}

	UDynamicMesh* Mesh = Shape("box");
	const FString Before = CopyOf(Mesh);
	struct FCase
	{
		const char* Name;
		int32 Layer;
		bool bSwitch;
	};
	// Two ways to fail: the box has no layer 4, and with the switch on, the work fails on layer 0,
	// which does exist.
	for (const FCase& Case : {FCase{"a layer the mesh lacks", 4, false}, FCase{"the layout failing", 0, true}})
	{
		UE::Testing::SetUVFunctionsFail(Case.bSwitch);
		for (int32 Function = 0; Function < 4; ++Function)
		{
			// A new object for each call, so an error left by one function cannot pass for an
			// error of the next.
			UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
			switch (Function)
			{
			case 0: UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(Mesh, Case.Layer, FGeometryScriptXAtlasOptions(), Debug); break;
			case 1: UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(Mesh, Case.Layer, FGeometryScriptPatchBuilderOptions(), Debug); break;
			case 2: UGeometryScriptLibrary_MeshUVFunctions::SetMeshUVsFromBoxProjection(Mesh, Case.Layer, FTransform::Identity, FGeometryScriptMeshSelection(), 2, Debug); break;
			default: UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(Mesh, Case.Layer, FGeometryScriptRepackUVsOptions(), Debug); break;
			}
			EXPECT_TRUE(Debug->HasErrors()) << Case.Name << ", function " << Function;
			// One mesh goes through all eight calls and is compared with its first state each
			// time, so a change made by any of them would show from then on.
			EXPECT_TRUE(CopyOf(Mesh) == Before) << Case.Name << ", function " << Function;
		}
	}
	// The switch outlasts the loop, and later tests would see it. The loop uses EXPECT, not
	// ASSERT, so a failed check still reaches this line.
	UE::Testing::SetUVFunctionsFail(false);
}

// Runs each function twice from the same start, once through the library on a UDynamicMesh and
// once through the plain call on an FDynamicMesh3, then compares error text and UVs.
TEST(FUVFunctionsTest, TheSameWorkOnAMeshOfOnesOwnGivesTheSameLayoutAndTheSameErrors)
{
	struct FCase
	{
		const char* Name;
		int32 Layer;
		bool bFail;
	};
	for (const FCase& Case : {FCase{"laid out", 0, false}, FCase{"a layer the mesh lacks", 4, false}, FCase{"the layout failing", 0, true}})
	{
		UE::Testing::SetUVFunctionsFail(Case.bFail);
		for (int32 Function = 0; Function < 5; ++Function)
		{
			UDynamicMesh* Object = Shape("box");
			// The copy has to be taken before the switch below, while the object is still as Shape
			// made it; otherwise the two runs would start from different meshes.
			FDynamicMesh3 Plain = Object->GetMeshRef();
			UGeometryScriptDebug* Debug = NewObject<UGeometryScriptDebug>(GetTransientPackage());
			FString Error;
			FGeometryScriptPatchBuilderOptions Patches;
			const FTransform Box(FQuat::Identity, FVector::ZeroVector, FVector(0.5));
			switch (Function)
			{
			case 0:
				UGeometryScriptLibrary_MeshUVFunctions::AutoGenerateXAtlasMeshUVs(Object, Case.Layer, FGeometryScriptXAtlasOptions(), Debug);
				Error = UE::Geometry::AutoGenerateXAtlasUVs(Plain, Case.Layer, FGeometryScriptXAtlasOptions());
				break;
			case 1:
				UGeometryScriptLibrary_MeshUVFunctions::AutoGeneratePatchBuilderMeshUVs(Object, Case.Layer, Patches, Debug);
				Error = UE::Geometry::AutoGeneratePatchBuilderUVs(Plain, Case.Layer, Patches);
				break;
			case 2:
				UGeometryScriptLibrary_MeshUVFunctions::SetMeshUVsFromBoxProjection(Object, Case.Layer, Box, FGeometryScriptMeshSelection(), 2, Debug);
				Error = UE::Geometry::SetUVsFromBoxProjection(Plain, Case.Layer, Box, FGeometryScriptMeshSelection(), 2);
				break;
			case 3:
				UGeometryScriptLibrary_MeshUVFunctions::RepackMeshUVs(Object, Case.Layer, FGeometryScriptRepackUVsOptions(), Debug);
				Error = UE::Geometry::RepackUVs(Plain, Case.Layer, FGeometryScriptRepackUVsOptions());
				break;
			default:
				// This function takes a count, not a layer, so the case's layer only chooses
				// between 3, which is accepted, and 9, which is refused.
				UGeometryScriptLibrary_MeshUVFunctions::SetNumUVSets(Object, Case.Layer == 0 ? 3 : 9, Debug);
				Error = UE::Geometry::SetNumUVSetsOf(Plain, Case.Layer == 0 ? 3 : 9);
				break;
			}
			// Compared in all cases, failing or not: a plain call that returns text where the
			// library reports no error fails here too.
			EXPECT_EQ(Error.ToUtf8(), Debug->FirstErrorText().ToUtf8()) << Case.Name << ", function " << Function;
			UDynamicMesh* Made = NewObject<UDynamicMesh>(GetTransientPackage());
			// CopyOf takes a UDynamicMesh, so the plain mesh is wrapped in one before the
			// comparison.
			Made->SetMesh(Plain);
			EXPECT_TRUE(CopyOf(Made) == CopyOf(Object)) << Case.Name << ", function " << Function << ": the same mesh";
		}
	}
	UE::Testing::SetUVFunctionsFail(false);
}
