#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <string>
#include "ConvexDecompTool.h"
#include "Math/RandomStream.h"
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/ConvexDecompTesting.h"

namespace
{
	/** Triangles over consecutive points: the decomposition reads only which vertices they name, and their centres. */
	TArray<uint32> Soup(int32 NumPoints)
	{
		TArray<uint32> Indices;
		for (int32 First = 0; First < NumPoints; First += 3)
		{
			for (int32 Corner = 0; Corner < 3; ++Corner) { Indices.Add(uint32((First + Corner) % NumPoints)); }
		}
		return Indices;
	}

	TArray<FVector3f> Sphere(int32 Num, float Radius)
	{
		TArray<FVector3f> Points;
		const double Golden = UE_DOUBLE_PI * (3.0 - FMath::Sqrt(5.0));
		for (int32 Index = 0; Index < Num; ++Index)
		{
			const double Z = 1.0 - 2.0 * (Index + 0.5) / Num;
			const double Ring = FMath::Sqrt(1.0 - Z * Z);
			Points.Add(FVector3f(FVector(Ring * FMath::Cos(Golden * Index), Ring * FMath::Sin(Golden * Index), Z) * Radius));
		}
		return Points;
	}

	/** A grid of Side x Side points a tenth apart, its heights in eleven steps of a hundredth. */
	TArray<FVector3f> BumpyGrid(int32 Side)
	{
		TArray<FVector3f> Points;
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X) { Points.Add(FVector3f(X * 0.1f, Y * 0.1f, 0.01f * float((X * 7 + Y * 3) % 11))); }
		}
		return Points;
	}

	/** The grid as an import leaves it: turned from Y up to Z up and doubled, in float. */
	TArray<FVector3f> TurnedBumpyGrid(int32 Side)
	{
		const double Angle = FMath::DegreesToRadians(-90.0);
		TArray<FVector3f> Points;
		for (const FVector3f& P : BumpyGrid(Side))
		{
			Points.Add(FVector3f(FVector(P.X, P.Y * FMath::Cos(Angle) - P.Z * FMath::Sin(Angle), P.Y * FMath::Sin(Angle) + P.Z * FMath::Cos(Angle)) * 2.0));
		}
		return Points;
	}

	TArray<FVector3f> Cloud(int32 Num, const FVector3f& Centre, float HalfSize, int32 Seed)
	{
		FRandomStream Random(Seed);
		TArray<FVector3f> Points;
		for (int32 Index = 0; Index < Num; ++Index)
		{
			Points.Add(Centre + FVector3f(Random.FRandRange(-HalfSize, HalfSize), Random.FRandRange(-HalfSize, HalfSize), Random.FRandRange(-HalfSize, HalfSize)));
		}
		return Points;
	}

	/** A grid on every face of a cube, many points on each face's plane, and a cloud inside. */
	TArray<FVector3f> CubeWithFacePoints(int32 Side, int32 Inside)
	{
		TArray<FVector3f> Points;
		for (int32 Axis = 0; Axis < 3; ++Axis)
		{
			for (const float Face : {-50.0f, 50.0f})
			{
				for (int32 U = 0; U < Side; ++U)
				{
					for (int32 V = 0; V < Side; ++V)
					{
						float P[3];
						P[Axis] = Face;
						P[(Axis + 1) % 3] = -50.0f + 100.0f * U / (Side - 1);
						P[(Axis + 2) % 3] = -50.0f + 100.0f * V / (Side - 1);
						Points.Add(FVector3f(P[0], P[1], P[2]));
					}
				}
			}
		}
		Points.Append(Cloud(Inside, FVector3f::ZeroVector, 49.0f, 7));
		return Points;
	}

	TArray<FVector3f> Patch(int32 Side, float Bump)
	{
		FRandomStream Random(3);
		TArray<FVector3f> Points;
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X) { Points.Add(FVector3f(float(X), float(Y), Bump * Random.FRand())); }
		}
		return Points;
	}

	/** A large tilted triangle filled with points and one point a little above it: every fixed direction's extreme is a corner. */
	TArray<FVector3f> TriangleAndApex(int32 Num)
	{
		FRandomStream Random(6);
		const FVector Corners[3] = {FVector(-50.0, -50.0, 0.0), FVector(50.0, -40.0, 0.0), FVector(-30.0, 50.0, 0.0)};
		auto Tilt = [](const FVector& P) { return FVector(P.X, P.Y, 0.3 * P.X + 0.2 * P.Y); };
		TArray<FVector3f> Points;
		for (const FVector& Corner : Corners) { Points.Add(FVector3f(Tilt(Corner))); }
		for (int32 Index = 0; Index < Num; ++Index)
		{
			double U = Random.FRand();
			double V = Random.FRand();
			if (U + V > 1.0) { U = 1.0 - U; V = 1.0 - V; }
			Points.Add(FVector3f(Tilt(Corners[0] + (Corners[1] - Corners[0]) * U + (Corners[2] - Corners[0]) * V)));
		}
		const FVector Middle = (Corners[0] + Corners[1] + Corners[2]) / 3.0;
		Points.Add(FVector3f(Tilt(Middle) + FVector(-0.3, -0.2, 1.0).GetSafeNormal()));
		return Points;
	}

	TArray<FVector3f> WithBrokenPoints(TArray<FVector3f> Points)
	{
		for (int32 Index = 0; Index < Points.Num(); Index += 97)
		{
			Points[Index] = Index % 2 ? FVector3f(NAN, 0.0f, 0.0f) : FVector3f(0.0f, INFINITY, 0.0f);
		}
		return Points;
	}

	enum class EInner : uint8
	{
		None,
		Some,
		Most,
	};

	struct FHullCase
	{
		const char* Name;
		TArray<FVector3f> Points;
		/** Whether the points span a volume. */
		bool bHull;
		/** How many of the points are deep inside, so need not go to the hull. */
		EInner Inner;
	};

	TArray<FHullCase> HullCases()
	{
		TArray<FHullCase> Cases;
		Cases.Add({"sphere: every point a corner", Sphere(20000, 100.0f), true, EInner::None});
		Cases.Add({"bumpy grid", BumpyGrid(160), true, EInner::Most});
		Cases.Add({"bumpy grid turned and scaled", TurnedBumpyGrid(160), true, EInner::Most});
		Cases.Add({"large bumpy grid: extremes of a sample", TurnedBumpyGrid(300), true, EInner::Most});
		Cases.Add({"random cloud", Cloud(20000, FVector3f::ZeroVector, 50.0f, 1), true, EInner::Most});
		Cases.Add({"random cloud far from the origin", Cloud(20000, FVector3f(100000.0f, -50000.0f, 20000.0f), 10.0f, 2), true, EInner::Most});
		Cases.Add({"tiny random cloud", Cloud(20000, FVector3f(0.001f, 0.0f, 0.0f), 0.0001f, 4), true, EInner::Most});
		Cases.Add({"cube with many points on its faces", CubeWithFacePoints(40, 10000), true, EInner::Most});
		Cases.Add({"flat patch", Patch(100, 0.0f), false, EInner::None});
		Cases.Add({"extremes all on a plane, one point above it", TriangleAndApex(10000), true, EInner::None});
		Cases.Add({"nearly flat patch", Patch(100, 0.001f), true, EInner::Some});
		Cases.Add({"random cloud with points not finite", WithBrokenPoints(Cloud(20000, FVector3f::ZeroVector, 50.0f, 5)), true, EInner::Most});
		return Cases;
	}

	/** The decomposition with the points ruled out beforehand or not, and how many points its hulls were handed. */
	TArray<FKConvexElem> Decompose(const TArray<FVector3f>& Points, bool bFilter, uint32 HullCount, int32 MaxHullVerts, int64* OutHandedOn = nullptr)
	{
		UE::Testing::SetConvexHullPointFilter(bFilter);
		const int64 Before = UE::Testing::NumPointsHandedToHulls();
		TArray<FKConvexElem> Hulls = DecomposeMeshToConvexElems(Points, Soup(Points.Num()), HullCount, MaxHullVerts);
		if (OutHandedOn) { *OutHandedOn = UE::Testing::NumPointsHandedToHulls() - Before; }
		UE::Testing::SetConvexHullPointFilter(true);
		return Hulls;
	}

	void ExpectSameHulls(const TArray<FKConvexElem>& Filtered, const TArray<FKConvexElem>& Every, const std::string& What)
	{
		ASSERT_EQ(Filtered.Num(), Every.Num()) << What;
		for (int32 Hull = 0; Hull < Every.Num(); ++Hull)
		{
			EXPECT_EQ(Filtered[Hull].VertexData, Every[Hull].VertexData) << What << ", hull " << Hull << ": the same points in the same order";
			EXPECT_EQ(Filtered[Hull].IndexData, Every[Hull].IndexData) << What << ", hull " << Hull;
		}
	}
}

TEST(ConvexDecompositionTest, RulingOutInnerPointsLeavesEveryHullAsItWas)
{
	constexpr int32 Unlimited = 1 << 30;
	for (const FHullCase& Case : HullCases())
	{
		int64 HandedFiltered = 0;
		int64 HandedEvery = 0;
		const TArray<FKConvexElem> Every = Decompose(Case.Points, false, 1, Unlimited, &HandedEvery);
		const TArray<FKConvexElem> Filtered = Decompose(Case.Points, true, 1, Unlimited, &HandedFiltered);
		ASSERT_EQ(Every.Num(), Case.bHull ? 1 : 0) << Case.Name;
		ExpectSameHulls(Filtered, Every, std::string(Case.Name) + ", every corner");
		if (Case.bHull) { EXPECT_GE(Every[0].VertexData.Num(), 4) << Case.Name; }
		switch (Case.Inner)
		{
		case EInner::None: EXPECT_EQ(HandedFiltered, HandedEvery) << Case.Name << ": nothing to rule out"; break;
		case EInner::Some: EXPECT_LT(HandedFiltered, HandedEvery) << Case.Name; break;
		case EInner::Most: EXPECT_LT(HandedFiltered * 2, HandedEvery) << Case.Name << ": most points go nowhere near the hull"; break;
		}

		// The kept points of a limited hull, and of several parts worked out side by side, in order.
		ExpectSameHulls(Decompose(Case.Points, true, 1, 32), Decompose(Case.Points, false, 1, 32), std::string(Case.Name) + ", 32 points");
		ExpectSameHulls(Decompose(Case.Points, true, 8, 24), Decompose(Case.Points, false, 8, 24), std::string(Case.Name) + ", 8 hulls");
	}
}

TEST(ConvexDecompositionTest, PartsWorkedOutSideBySideKeepTheirOrderAndAreRepeatable)
{
	// A bar along X: every split is across X, the low side first, so the hulls follow one another along X.
	TArray<FVector3f> Points = Cloud(30000, FVector3f::ZeroVector, 5.0f, 9);
	for (FVector3f& P : Points) { P.X *= 100.0f; }
	Points.Sort([](const FVector3f& A, const FVector3f& B) { return A.X < B.X; });
	const TArray<FKConvexElem> First = DecomposeMeshToConvexElems(Points, Soup(Points.Num()), 16, 32);
	ASSERT_EQ(First.Num(), 16);
	for (int32 Hull = 1; Hull < First.Num(); ++Hull) { EXPECT_LT(First[Hull - 1].ElemBox.Min.X, First[Hull].ElemBox.Min.X) << Hull; }
	for (const FKConvexElem& Hull : First)
	{
		EXPECT_LE(Hull.VertexData.Num(), 32);
		EXPECT_FALSE(Hull.IndexData.IsEmpty());
	}
	for (int32 Run = 0; Run < 3; ++Run) { ExpectSameHulls(DecomposeMeshToConvexElems(Points, Soup(Points.Num()), 16, 32), First, "again"); }
}

TEST(ConvexDecompositionTest, BrokenTrianglesTakeNoPartNorTheVerticesOnlyTheyName)
{
	const TArray<FVector3f> Points = Cloud(20000, FVector3f::ZeroVector, 50.0f, 8);
	const TArray<uint32> Indices = Soup(Points.Num());
	TArray<FVector3f> WithBroken = Points;
	TArray<uint32> BrokenIndices = Indices;
	// A far vertex named only beside one that is not finite, and a triangle naming no vertex at all.
	const uint32 Far = (uint32)WithBroken.Add(FVector3f(1000.0f, 1000.0f, 1000.0f));
	const uint32 NotFinite = (uint32)WithBroken.Add(FVector3f(NAN, 0.0f, 0.0f));
	BrokenIndices.Append({Far, NotFinite, 0u});
	BrokenIndices.Append({1u, 2u, (uint32)WithBroken.Num()});
	for (const uint32 HullCount : {1u, 16u})
	{
		ExpectSameHulls(DecomposeMeshToConvexElems(WithBroken, BrokenIndices, HullCount, 32), DecomposeMeshToConvexElems(Points, Indices, HullCount, 32),
			"broken triangles, " + std::to_string(HullCount) + " hulls");
	}
}

TEST(ConvexDecompositionTest, ThinnedHullOfManyCornersKeepsTheAxisExtremesFirst)
{
	// Every point is a corner: the thinning runs over all of them, in several ranges.
	const TArray<FVector3f> Points = Sphere(40000, 10.0f);
	const TArray<FKConvexElem> Hulls = DecomposeMeshToConvexElems(Points, Soup(Points.Num()), 1, 16);
	ASSERT_EQ(Hulls.Num(), 1);
	const TArray<FVector>& Kept = Hulls[0].VertexData;
	ASSERT_EQ(Kept.Num(), 16);
	FVector Min(UE_DOUBLE_BIG_NUMBER);
	FVector Max(-UE_DOUBLE_BIG_NUMBER);
	for (const FVector3f& P : Points) { Min = Min.ComponentMin(FVector(P)); Max = Max.ComponentMax(FVector(P)); }
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		EXPECT_EQ(Kept[Axis * 2][Axis], Min[Axis]) << "axis " << Axis;
		EXPECT_EQ(Kept[Axis * 2 + 1][Axis], Max[Axis]) << "axis " << Axis;
	}
	// Then each time the point farthest from those kept: no two kept points are close.
	for (int32 A = 0; A < Kept.Num(); ++A)
	{
		for (int32 B = A + 1; B < Kept.Num(); ++B) { EXPECT_GT(FVector::Dist(Kept[A], Kept[B]), 3.0) << A << ", " << B; }
	}
}
