/*
 * Builds parametric solids and sheets and appends them to a dynamic mesh. Each shape callback
 * fills a fresh FPrimitiveBuilder in local space, and AppendShape then transforms, orients and
 * merges the result into the target in one edit. Round shapes reduce to a profile of (radius,
 * height) rows turned about Z. The torus, rectangle and sweep compute their grid points directly,
 * and the box shares corner vertices through a lattice. Caps must come after the side surface,
 * because they reuse its vertex ids. Step counts are clamped rather than rejected, while null
 * targets and too-short paths or polygons are reported and change nothing.
 */
#include "GeometryScript/MeshPrimitiveFunctions.h"

#include "Operations/PrimitiveBuilder.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshPrimitiveFunctions)

namespace Tesku::Private::MeshPrimitiveFunctions
{
	// Turns the enum into the plain integer that AppendTo takes; a mode without its own case falls
	// to 1.
	int32 GroupModeOf(const FGeometryScriptPrimitiveOptions& Options)
	{
		switch (Options.PolygroupMode)
		{
		case EGeometryScriptPrimitivePolygroupMode::SingleGroup: return 0;
		case EGeometryScriptPrimitivePolygroupMode::PerQuad: return 2;
		default: return 1;
		}
	}

	// Build runs to completion before the mesh is opened for editing, so a callback that returns
	// false leaves the target untouched. The callback is used only during this call, which is why
	// callers can capture their parameters by reference.
	UDynamicMesh* AppendShape(UDynamicMesh* Target, const FGeometryScriptPrimitiveOptions& Options, const FTransform& Transform,
		UGeometryScriptDebug* Debug, TFunctionRef<bool(FPrimitiveBuilder&)> Build)
	{
		if (!Target)
		{
			AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
			return Target;
		}
		FPrimitiveBuilder Builder;
		if (!Build(Builder)) { return Target; }
		// Transform and orientation are applied here, once for the whole shape, so callbacks work
		// in untransformed local coordinates and number their groups from zero.
		Target->EditMesh([&](FDynamicMesh3& Mesh) { Builder.AppendTo(Mesh, Transform, Options.bFlipOrientation, GroupModeOf(Options)); },
			EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
		return Target;
	}

	/**
	 * Rings of a profile (radius, height) turned about Z in Steps, with a normal (radial, up) per
	 * row; rows on the axis become one pole vertex. Answers every point's vertex (rows x (Steps + 1)).
	 */
	TArray<int32> AddRevolvedRows(FPrimitiveBuilder& Builder, const TArray<FVector2d>& Profile, const TArray<FVector2d>& Normals, int32 Steps,
		int32 Group, double DegreeOffset, const TArray<int32>& SharedFirstRow = TArray<int32>())
	{
		const double Offset = FMath::DegreesToRadians(DegreeOffset);
		// Every row turns through the same angles: each column's cosine and sine once.
		TArray<FVector2d> Turns;
		// The loop below writes every slot before the grid reads one, so the array can start
		// uninitialised.
		Turns.SetNumUninitialized(Steps + 1);
		for (int32 Column = 0; Column <= Steps; ++Column)
		{
			// The modulo gives the last column exactly the angle of the first, so the seam closes
			// without a rounding gap. With Steps = 4 the columns turn by 0, 90, 180, 270 and again
			// 0 degrees. Steps must not be zero; callers clamp it to at least 3.
			const double Angle = Offset + 2.0 * UE_DOUBLE_PI * double(Column % Steps) / double(Steps);
			Turns.GetData()[Column] = FVector2d(FMath::Cos(Angle), FMath::Sin(Angle));
		}
		return Builder.AddGrid(Profile.Num(), Steps + 1, true,
			[&](int32 Row, int32 Column, FVector3d& Position, FVector3d& Normal)
			{
				const double C = Turns.GetData()[Column].X, S = Turns.GetData()[Column].Y;
				Position = FVector3d(Profile[Row].X * C, Profile[Row].X * S, Profile[Row].Y);
				Normal = FVector3d(Normals[Row].X * C, Normals[Row].X * S, Normals[Row].Y);
			},
			Group, FBox2f(FVector2f(0, 0), FVector2f(1, 1)), false, SharedFirstRow);
	}

	/** A flat disc closing the ring of row Row (the vertex ids of AddRevolvedRows). */
	void AddRingCap(FPrimitiveBuilder& Builder, const TArray<int32>& Ids, int32 Row, int32 Steps, double Radius, double Height, double DegreeOffset,
		const FVector3d& Normal, int32 Group)
	{
		TArray<FVector3d> Points;
		TArray<int32> Vertices;
		const double Offset = FMath::DegreesToRadians(DegreeOffset);
		// Stops before the extra seam column, since that would repeat the first point of the ring.
		// The angle formula has to match the one in AddRevolvedRows, with the same offset, or the
		// points would not lie on the vertices they are paired with.
		for (int32 Step = 0; Step < Steps; ++Step)
		{
			const double Angle = Offset + 2.0 * UE_DOUBLE_PI * double(Step) / double(Steps);
			Points.Add(FVector3d(Radius * FMath::Cos(Angle), Radius * FMath::Sin(Angle), Height));
			// Ids is laid out row by row with Steps + 1 entries each: for Steps = 8, row 2 starts
			// at entry 18.
			Vertices.Add(Ids[Row * (Steps + 1) + Step]);
		}
		Builder.AddCap(Points, Vertices, Normal, Group);
	}

	// Gives the height of the shape's lowest point. A height of 100 runs from -50 to 50 when
	// centred and from 0 to 100 otherwise.
	double OriginShift(EGeometryScriptPrimitiveOriginMode Origin, double Height)
	{
		return Origin == EGeometryScriptPrimitiveOriginMode::Center ? -0.5 * Height : 0.0;
	}
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendBox(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float DimensionX, float DimensionY, float DimensionZ, int32 StepsX, int32 StepsY, int32 StepsZ, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		// The parameters count extra subdivisions, so 0 gives one cell along an axis and 2 gives
		// three cells with four lattice points. Negative values count as 0.
		const int32 Steps[3] = {FMath::Max(StepsX, 0) + 1, FMath::Max(StepsY, 0) + 1, FMath::Max(StepsZ, 0) + 1};
		const double Size[3] = {DimensionX, DimensionY, DimensionZ};
		const double Low[3] = {-0.5 * DimensionX, -0.5 * DimensionY, Origin == EGeometryScriptPrimitiveOriginMode::Base ? 0.0 : -0.5 * DimensionZ};
		// Corners and edge points are shared between faces through their lattice position.
		TMap<int64, int32> Lattice;
		auto VertexAt = [&](const int32 (&Cell)[3])
		{
			// Mixed-radix key that is unique because each coordinate stays within 0 to Steps of
			// its axis. With Steps of 2, 1 and 1, cell (1, 1, 1) gives (1 * 2 + 1) * 3 + 1 = 10.
			// The 64-bit arithmetic keeps finely divided boxes from overflowing.
			const int64 Key = (int64(Cell[2]) * (Steps[1] + 1) + Cell[1]) * (Steps[0] + 1) + Cell[0];
			if (const int32* Found = Lattice.Find(Key)) { return *Found; }
			FVector3d P;
			for (int32 Axis = 0; Axis < 3; ++Axis) { P[Axis] = Low[Axis] + Size[Axis] * double(Cell[Axis]) / double(Steps[Axis]); }
			return Lattice.Add(Key, Builder.AddVertex(P));
		};
		int32 Group = 0;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			// Cyclic choice of the two in-plane axes, so that U cross V points along the positive
			// Axis: X pairs with Y and Z, Y with Z and X, Z with X and Y.
			const int32 UAxis = (Axis + 1) % 3, VAxis = (Axis + 2) % 3;
			for (int32 Side = 0; Side < 2; ++Side, ++Group)
			{
				FVector3f Normal(0, 0, 0);
				Normal[Axis] = Side == 0 ? -1.0f : 1.0f;
				// One normal serves the whole flat face. Positions are shared between neighbouring
				// faces but normals and UVs are not, which keeps the box edges hard and gives each
				// face its own 0 to 1 UV square.
				const int32 NormalId = Builder.AddNormal(Normal);
				TArray<int32> Ids, UVIds;
				for (int32 J = 0; J <= Steps[VAxis]; ++J)
				{
					for (int32 I = 0; I <= Steps[UAxis]; ++I)
					{
						int32 Cell[3];
						// Pins the cell to the near or far end of the face's axis; the two loops
						// vary only the other coordinates.
						Cell[Axis] = Side == 0 ? 0 : Steps[Axis];
						Cell[UAxis] = I;
						Cell[VAxis] = J;
						Ids.Add(VertexAt(Cell));
						UVIds.Add(Builder.AddUV(FVector2f(float(I) / float(Steps[UAxis]), float(J) / float(Steps[VAxis]))));
					}
				}
				const int32 Row = Steps[UAxis] + 1;
				for (int32 J = 0; J < Steps[VAxis]; ++J)
				{
					for (int32 I = 0; I < Steps[UAxis]; ++I)
					{
						// Ids and UVIds were filled in the same order, U fastest, so one index
						// addresses both. Adding Row moves one step along V.
						const int32 I00 = J * Row + I, I01 = I00 + 1, I10 = I00 + Row, I11 = I10 + 1;
						const FIndex3i N(NormalId, NormalId, NormalId);
						// Both triangles share the diagonal from I00 to I11 and carry the same
						// group, which is one per box face, 0 to 5.
						Builder.AddQuad(FIndex3i(Ids[I00], Ids[I01], Ids[I11]), FIndex3i(UVIds[I00], UVIds[I01], UVIds[I11]), N,
							FIndex3i(Ids[I00], Ids[I11], Ids[I10]), FIndex3i(UVIds[I00], UVIds[I11], UVIds[I10]), N, Group);
					}
				}
			}
		}
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSphereLatLong(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float Radius, int32 StepsPhi, int32 StepsTheta, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		// At least two bands, so there is always one ring between the two poles.
		const int32 Rows = FMath::Max(StepsPhi, 2) + 1;
		const int32 Steps = FMath::Max(StepsTheta, 3);
		// Height of the sphere's centre: raising it by the radius puts the south pole at zero.
		const double Lift = Origin == EGeometryScriptPrimitiveOriginMode::Base ? Radius : 0.0;
		TArray<FVector2d> Profile, Normals;
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			// Runs from the south pole to the north pole. With StepsPhi = 4 the five rows sit at
			// 0, 45, 90, 135 and 180 degrees from the bottom.
			const double Phi = UE_DOUBLE_PI * double(Row) / double(Rows - 1);
			const FVector2d N(FMath::Sin(Phi), -FMath::Cos(Phi));
			Normals.Add(N);
			// The pole radius is written as an exact zero because the computed sine of pi is
			// slightly off zero, and only rows on the axis collapse into a single pole vertex.
			Profile.Add(FVector2d(Row == 0 || Row == Rows - 1 ? 0.0 : Radius * N.X, Lift + Radius * N.Y));
		}
		AddRevolvedRows(Builder, Profile, Normals, Steps, 0, 0.0);
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendCylinder(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float Radius, float Height, int32 RadialSteps, int32 HeightSteps, bool bCapped, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	// A cylinder is a cone with equal radii: the slope normal becomes purely radial, and clamping,
	// capping and null handling are shared.
	return AppendCone(TargetMesh, PrimitiveOptions, Transform, Radius, Radius, Height, RadialSteps, HeightSteps, bCapped, Origin, Debug);
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendCone(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float BaseRadius, float TopRadius, float Height, int32 RadialSteps, int32 HeightSteps, bool bCapped, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Steps = FMath::Max(RadialSteps, 3);
		// Two rows are the minimum, bottom and top; HeightSteps adds rings in between.
		const int32 Rows = FMath::Max(HeightSteps, 0) + 2;
		const double Base = OriginShift(Origin, Height);
		// Perpendicular to the straight side in the (radius, height) plane, hence equal for every
		// row. Base radius 50, top radius 0 and height 50 give about (0.71, 0.71), tilted halfway
		// upward.
		const FVector2d Slope = FVector2d(Height, BaseRadius - TopRadius).GetSafeNormal();
		TArray<FVector2d> Profile, Normals;
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			const double T = double(Row) / double(Rows - 1);
			Profile.Add(FVector2d(FMath::Lerp(double(BaseRadius), double(TopRadius), T), Base + Height * T));
			Normals.Add(Slope);
		}
		const TArray<int32> Ids = AddRevolvedRows(Builder, Profile, Normals, Steps, 0, 0.0);
		if (bCapped)
		{
			// A zero radius means that end is already a point on the axis, with no ring to close.
			// Groups 1 and 2 keep the caps apart from the side, which is group 0.
			if (BaseRadius > 0.0f) { AddRingCap(Builder, Ids, 0, Steps, BaseRadius, Base, 0.0, FVector3d(0, 0, -1), 1); }
			if (TopRadius > 0.0f) { AddRingCap(Builder, Ids, Rows - 1, Steps, TopRadius, Base + Height, 0.0, FVector3d(0, 0, 1), 2); }
		}
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendCapsule(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float Radius, float LineLength, int32 HemisphereSteps, int32 CircleSteps, int32 SegmentSteps, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Hemi = FMath::Max(HemisphereSteps, 1);
		const int32 Steps = FMath::Max(CircleSteps, 3);
		const double Length = FMath::Max(double(LineLength), 0.0);
		// The full height includes both hemispheres, so Base is the bottom pole and not the start
		// of the straight part.
		const double Base = OriginShift(Origin, Length + 2.0 * Radius);
		TArray<FVector2d> Profile, Normals;
		// Adds one profile row on a circle around Centre, measured up from Base. The pole flag
		// forces an exact zero radius, as cosine at 90 degrees is not exactly zero in floating
		// point.
		auto AddRow = [&](double Angle, double Centre, bool bPole)
		{
			const FVector2d N(FMath::Cos(Angle), FMath::Sin(Angle));
			Normals.Add(N);
			Profile.Add(FVector2d(bPole ? 0.0 : Radius * N.X, Base + Centre + Radius * N.Y));
		};
		for (int32 Step = 0; Step <= Hemi; ++Step) { AddRow(-0.5 * UE_DOUBLE_PI + 0.5 * UE_DOUBLE_PI * double(Step) / Hemi, Radius, Step == 0); }
		const int32 Segments = FMath::Max(SegmentSteps, 0) + 1;
		// Without a straight part these rows would all repeat the equator and make zero-area
		// bands, so they are skipped and the shape becomes a sphere.
		if (Length > 0.0)
		{
			for (int32 Step = 1; Step <= Segments; ++Step) { AddRow(0.0, Radius + Length * double(Step) / Segments, false); }
		}
		// Starts at 1 because the equator row of the upper half already exists. Two hemisphere
		// steps and one straight segment give 3 + 1 + 2 = 6 rows in total.
		for (int32 Step = 1; Step <= Hemi; ++Step) { AddRow(0.5 * UE_DOUBLE_PI * double(Step) / Hemi, Radius + Length, Step == Hemi); }
		AddRevolvedRows(Builder, Profile, Normals, Steps, 0, 0.0);
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendTorus(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	FGeometryScriptRevolveOptions RevolveOptions, float MajorRadius, float MinorRadius, int32 MajorSteps, int32 MinorSteps, EGeometryScriptPrimitiveOriginMode Origin, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Major = FMath::Max(MajorSteps, 3);
		const int32 Minor = FMath::Max(MinorSteps, 3);
		// The lowest point of the tube lies one minor radius under its centre circle.
		const double Lift = Origin == EGeometryScriptPrimitiveOriginMode::Base ? MinorRadius : 0.0;
		const double Offset = FMath::DegreesToRadians(double(RevolveOptions.DegreeOffset));
		// Rows go around the tube and columns around the Z axis. Both directions have one extra
		// entry that the modulo maps back to the start, so the two seams coincide exactly.
		Builder.AddGrid(Minor + 1, Major + 1, true,
			[&](int32 Row, int32 Column, FVector3d& Position, FVector3d& Normal)
			{
				const double Phi = 2.0 * UE_DOUBLE_PI * double(Row % Minor) / Minor;
				const double Theta = Offset + 2.0 * UE_DOUBLE_PI * double(Column % Major) / Major;
				// Distance from the Z axis: with radii 100 and 20 it swings between 120 on the
				// outside and 80 on the inside.
				const double Ring = MajorRadius + MinorRadius * FMath::Cos(Phi);
				Position = FVector3d(Ring * FMath::Cos(Theta), Ring * FMath::Sin(Theta), Lift + MinorRadius * FMath::Sin(Phi));
				Normal = FVector3d(FMath::Cos(Phi) * FMath::Cos(Theta), FMath::Cos(Phi) * FMath::Sin(Theta), FMath::Sin(Phi));
			},
			0, FBox2f(FVector2f(0, 0), FVector2f(1, 1)), true);
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendRectangleXY(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	float DimensionX, float DimensionY, int32 StepsWidth, int32 StepsHeight, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Columns = FMath::Max(StepsWidth, 0) + 2;
		const int32 Rows = FMath::Max(StepsHeight, 0) + 2;
		Builder.AddGrid(Rows, Columns, false,
			[&](int32 Row, int32 Column, FVector3d& Position, FVector3d& Normal)
			{
				// The fraction runs from 0 to 1, so subtracting one half centres the sheet on the
				// origin. Columns and Rows are at least 2, which keeps the divisors above zero.
				Position = FVector3d(DimensionX * (double(Column) / (Columns - 1) - 0.5), DimensionY * (double(Row) / (Rows - 1) - 0.5), 0.0);
				Normal = FVector3d(0, 0, 1);
			},
			0, FBox2f(FVector2f(0, 0), FVector2f(1, 1)));
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendRevolvePath(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	const TArray<FVector2D>& PathVertices, FGeometryScriptRevolveOptions RevolveOptions, int32 Steps, bool bCapped, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	// A single point has no segment, and the code below reads the first and last segment normals
	// without checking.
	if (PathVertices.Num() < 2)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("A revolve path needs at least two points.")));
		return TargetMesh;
	}
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Count = PathVertices.Num();
		// Clamps the function's own by-value copy, captured by reference; all ring indexing below
		// relies on this value.
		Steps = FMath::Max(Steps, 3);
		// The profile closed along the axis tells which side of it is outside.
		double Area = 0.0;
		TArray<FVector2d> Closed;
		Closed.Add(FVector2d(0.0, PathVertices[0].Y));
		for (const FVector2D& P : PathVertices) { Closed.Add(P); }
		Closed.Add(FVector2d(0.0, PathVertices.Last().Y));
		for (int32 Index = 0; Index < Closed.Num(); ++Index)
		{
			const FVector2d& A = Closed[Index];
			const FVector2d& B = Closed[(Index + 1) % Closed.Num()];
			// Shoelace sum, twice the signed area. A path going up from (1, 0) to (1, 1) gives +2,
			// so Side is 1 and the segment normal below becomes (1, 0), away from the axis; the
			// reversed path flips both signs and ends with the same normal.
			Area += A.X * B.Y - B.X * A.Y;
		}
		const double Side = Area >= 0.0 ? 1.0 : -1.0;
		TArray<FVector2d> SegmentNormals;
		for (int32 Index = 0; Index + 1 < Count; ++Index)
		{
			const FVector2d D = PathVertices[Index + 1] - PathVertices[Index];
			SegmentNormals.Add(FVector2d(D.Y * Side, -D.X * Side).GetSafeNormal());
		}
		// Compared with dot products of unit normals, so a larger angle gives a smaller threshold.
		// At 30 degrees it is about 0.87, and a right-angled corner, with dot product 0, counts as
		// hard.
		const double HardCos = FMath::Cos(FMath::DegreesToRadians(double(RevolveOptions.HardNormalAngle)));
		// Runs of the profile between hard corners; each run shades smoothly and shares its first ring.
		TArray<int32> Ids;
		TArray<int32> Shared;
		TArray<FVector2d> Run, RunNormals;
		int32 Group = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// The end points have only one neighbouring segment, so its normal stands in for both
			// sides.
			const FVector2d In = Index > 0 ? SegmentNormals[Index - 1] : SegmentNormals[0];
			const FVector2d Out = Index + 1 < Count ? SegmentNormals[Index] : SegmentNormals.Last();
			const bool bHard = RevolveOptions.bHardNormals && Index > 0 && Index + 1 < Count && FVector2d::DotProduct(In, Out) < HardCos;
			Run.Add(PathVertices[Index]);
			RunNormals.Add(bHard ? In : (In + Out).GetSafeNormal());
			if (bHard || Index + 1 == Count)
			{
				TArray<int32> RunIds = AddRevolvedRows(Builder, Run, RunNormals, Steps, Group++, RevolveOptions.DegreeOffset, Shared);
				Shared.Reset();
				// The run's last ring is handed to the next run as its first row, so both sides of
				// a hard corner use the same vertices while keeping separate normals.
				for (int32 Column = 0; Column <= Steps; ++Column) { Shared.Add(RunIds[(Run.Num() - 1) * (Steps + 1) + Column]); }
				// Later runs skip their first row, which repeats the previous run's last one. Ids
				// thus holds one row per path point, as the cap at row Count - 1 requires: three
				// points split at the middle give runs of two and two rows, but three rows here.
				for (int32 Row = Ids.Num() == 0 ? 0 : 1; Row < Run.Num(); ++Row)
				{
					for (int32 Column = 0; Column <= Steps; ++Column) { Ids.Add(RunIds[Row * (Steps + 1) + Column]); }
				}
				Run.Reset();
				RunNormals.Reset();
				// The new run starts at the corner just finished, now with the normal of the
				// outgoing segment.
				Run.Add(PathVertices[Index]);
				RunNormals.Add(Out);
			}
		}
		if (bCapped)
		{
			const FVector2d First = PathVertices[0], Last = PathVertices.Last();
			// Ends on the axis are already closed. Side turns the cap normals with the path
			// direction, so a path drawn downward gets its first cap facing up.
			if (First.X > 0.0) { AddRingCap(Builder, Ids, 0, Steps, First.X, First.Y, RevolveOptions.DegreeOffset, FVector3d(0, 0, -Side), Group++); }
			if (Last.X > 0.0) { AddRingCap(Builder, Ids, Count - 1, Steps, Last.X, Last.Y, RevolveOptions.DegreeOffset, FVector3d(0, 0, Side), Group++); }
		}
		return true;
	});
}

UDynamicMesh* UGeometryScriptLibrary_MeshPrimitiveFunctions::AppendSimpleSweptPolygon(UDynamicMesh* TargetMesh, FGeometryScriptPrimitiveOptions PrimitiveOptions, FTransform Transform,
	const TArray<FVector2D>& PolygonVertices, const TArray<FVector>& SweepPath, bool bLoop, bool bCapped, float StartScale, float EndScale,
	float RotationAngleDeg, float MiterLimit, UGeometryScriptDebug* Debug)
{
	using namespace Tesku::Private::MeshPrimitiveFunctions;
	if (PolygonVertices.Num() < 3 || SweepPath.Num() < 2)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("A sweep needs a polygon of three points and a path of two.")));
		return TargetMesh;
	}
	return AppendShape(TargetMesh, PrimitiveOptions, Transform, Debug, [&](FPrimitiveBuilder& Builder)
	{
		const int32 Points = SweepPath.Num();
		const int32 Corners = PolygonVertices.Num();
		// Frames carried along the path without twisting.
		TArray<FVector3d> Tangents, Across, Up;
		for (int32 Index = 0; Index < Points; ++Index)
		{
			const bool bHasPrev = Index > 0 || bLoop;
			const bool bHasNext = Index + 1 < Points || bLoop;
			FVector3d T = FVector3d::ZeroVector;
			// Adding unit directions makes the tangent bisect the bend regardless of segment
			// lengths. Where they cancel, as on a path that doubles back, the Z axis is used
			// instead.
			if (bHasPrev) { T += (SweepPath[Index] - SweepPath[(Index + Points - 1) % Points]).GetSafeNormal(); }
			if (bHasNext) { T += (SweepPath[(Index + 1) % Points] - SweepPath[Index]).GetSafeNormal(); }
			Tangents.Add(T.GetSafeNormal(UE_SMALL_NUMBER, FVector3d(0, 0, 1)));
		}
		// A reference nearly parallel to the tangent would leave almost nothing after projection,
		// so steep starts use X. A path going straight up therefore maps the polygon's X and Y
		// onto the local X and Y axes.
		const FVector3d Reference = FMath::Abs(Tangents[0].Z) < 0.99 ? FVector3d(0, 0, 1) : FVector3d(1, 0, 0);
		FVector3d Normal = (Reference - Tangents[0] * FVector3d::DotProduct(Reference, Tangents[0])).GetSafeNormal();
		const FQuat Twist(Tangents[0], FMath::DegreesToRadians(double(RotationAngleDeg)));
		Normal = Twist.RotateVector(Normal);
		for (int32 Index = 0; Index < Points; ++Index)
		{
			// Each frame starts from the previous normal and only removes the part along the new
			// tangent, so the order of the path points matters and the initial rotation carries
			// through.
			Normal = (Normal - Tangents[Index] * FVector3d::DotProduct(Normal, Tangents[Index])).GetSafeNormal();
			Across.Add(Normal);
			Up.Add(FVector3d::CrossProduct(Tangents[Index], Normal));
		}
		double Length = 0.0;
		TArray<double> Along;
		Along.Add(0.0);
		for (int32 Index = 1; Index < Points; ++Index) { Length += FVector3d::Dist(SweepPath[Index], SweepPath[Index - 1]); Along.Add(Length); }
		double Area = 0.0;
		for (int32 Index = 0; Index < Corners; ++Index)
		{
			const FVector2d& A = PolygonVertices[Index];
			const FVector2d& B = PolygonVertices[(Index + 1) % Corners];
			Area += A.X * B.Y - B.X * A.Y;
		}
		// Positive for a counter-clockwise polygon; it flips the corner normals so that either
		// winding points them outward.
		const double Side = Area >= 0.0 ? 1.0 : -1.0;
		TArray<FVector2d> CornerNormals;
		for (int32 Index = 0; Index < Corners; ++Index)
		{
			const FVector2d In = PolygonVertices[Index] - PolygonVertices[(Index + Corners - 1) % Corners];
			const FVector2d Out = PolygonVertices[(Index + 1) % Corners] - PolygonVertices[Index];
			const FVector2d N = FVector2d(In.Y, -In.X).GetSafeNormal() + FVector2d(Out.Y, -Out.X).GetSafeNormal();
			CornerNormals.Add(N.GetSafeNormal() * Side);
		}
		// Scale follows distance travelled rather than point index: for segments of 30 and 10 with
		// scales 1 to 0, the middle point gets 0.25. A path of zero length keeps the start scale.
		auto ScaleAt = [&](int32 Index) { return FMath::Lerp(double(StartScale), double(EndScale), Length > 0.0 ? Along[Index] / Length : 0.0); };
		auto PointAt = [&](int32 Path, int32 Corner)
		{
			const FVector2d& Q = PolygonVertices[Corner % Corners];
			return SweepPath[Path] + (Across[Path] * Q.X + Up[Path] * Q.Y) * ScaleAt(Path);
		};
		// A loop repeats its first ring as an extra last row, and the modulo below makes both
		// identical.
		const int32 Rows = bLoop ? Points + 1 : Points;
		const TArray<int32> Ids = Builder.AddGrid(Rows, Corners + 1, true,
			[&](int32 Row, int32 Column, FVector3d& Position, FVector3d& N)
			{
				const int32 Path = Row % Points;
				Position = PointAt(Path, Column);
				const FVector2d& C = CornerNormals[Column % Corners];
				N = Across[Path] * C.X + Up[Path] * C.Y;
			},
			0, FBox2f(FVector2f(0, 0), FVector2f(1, 1)), bLoop);
		// A loop has no open ends. The end caps reuse the ring's ids without the repeated corner
		// column, and face against and along the path.
		if (bCapped && !bLoop)
		{
			for (int32 End = 0; End < 2; ++End)
			{
				const int32 Path = End == 0 ? 0 : Points - 1;
				TArray<FVector3d> Ring;
				TArray<int32> Vertices;
				for (int32 Corner = 0; Corner < Corners; ++Corner)
				{
					Ring.Add(PointAt(Path, Corner));
					Vertices.Add(Ids[Path * (Corners + 1) + Corner]);
				}
				Builder.AddCap(Ring, Vertices, End == 0 ? -Tangents[Path] : Tangents[Path], 1 + End);
			}
		}
		return true;
	});
}
