/*
 * Provides easing for scalars, vectors and rotators, barycentric weights, line and segment
 * intersection, closest-point distances, and a parser for three comma-separated numbers. In the
 * vector code ^ is the cross product and | the dot product. The functions share no state, and
 * those with output parameters write them only on success. Easing functions are meant to be called
 * once per step, with the previous result passed back in as Current.
 */
#include "Math/Box.h"
#include "Math/Plane.h"
#include "Math/Rotator.h"
#include "Math/Transform.h"
#include "Math/UnrealMathUtility.h"
#include "Math/Vector.h"

#include <cerrno>
#include <cstdlib>
#include <string>

// Covers the fraction DeltaTime * InterpSpeed of the remaining distance, so the motion slows as it
// arrives. From 0 to 10 with a step of 0.1 and speed 5, the first call gives 5 and the next 7.5.
// Limiting the fraction to 1 prevents overshoot on long frames.
float FMath::FInterpTo(float Current, float Target, float DeltaTime, float InterpSpeed)
{
	if (InterpSpeed <= 0.0f) { return Target; }
	const float Dist = Target - Current;
	// Snaps when close, since covering a fraction of the distance each time would otherwise leave
	// a small remainder.
	if (Square(Dist) < UE_SMALL_NUMBER) { return Target; }
	return Current + Dist * Clamp(DeltaTime * InterpSpeed, 0.0f, 1.0f);
}

double FMath::FInterpTo(double Current, double Target, double DeltaTime, double InterpSpeed)
{
	if (InterpSpeed <= 0.0) { return Target; }
	const double Dist = Target - Current;
	if (Square(Dist) < UE_DOUBLE_SMALL_NUMBER) { return Target; }
	return Current + Dist * Clamp(DeltaTime * InterpSpeed, 0.0, 1.0);
}

// Each weight is the signed area of the triangle formed by the point and the opposite edge,
// divided by the whole area. The weights sum to 1, a point at A gives (1, 0, 0), and a negative
// weight means the point lies outside the triangle.
FVector FMath::ComputeBaryCentric2D(const FVector& Point, const FVector& A, const FVector& B, const FVector& C)
{
	const FVector TriNorm = (B - A) ^ (C - A);
	// A degenerate triangle has no barycentric frame; all zero tells the caller the point is in none of it.
	if (TriNorm.SizeSquared() <= UE_SMALL_NUMBER) { return FVector::ZeroVector; }
	const FVector N = TriNorm.GetSafeNormal();
	// N | TriNorm is the length of TriNorm, twice the area. The weights below carry the same
	// factor of two, so it cancels.
	const double AreaABCInv = 1.0 / (N | TriNorm);
	const double WeightA = (N | ((B - Point) ^ (C - Point))) * AreaABCInv;
	const double WeightB = (N | ((C - Point) ^ (A - Point))) * AreaABCInv;
	return FVector(WeightA, WeightB, 1.0 - WeightA - WeightB);
}

// Treats the points as an infinite line, so the result may lie beyond either one. The line must
// not be parallel to the plane, or the divisor is zero.
FVector FMath::LinePlaneIntersection(const FVector& Point1, const FVector& Point2, const FVector& PlaneOrigin, const FVector& PlaneNormal)
{
	return Point1 + (Point2 - Point1) * (((PlaneOrigin - Point1) | PlaneNormal) / ((Point2 - Point1) | PlaneNormal));
}

FVector FMath::LinePlaneIntersection(const FVector& Point1, const FVector& Point2, const FPlane& Plane)
{
	// Points on the plane satisfy (P | Normal) = W, so W stands in for the plane origin's dot
	// product in the overload above.
	return Point1 + (Point2 - Point1) * ((Plane.W - (Point1 | Plane.GetNormal())) / ((Point2 - Point1) | Plane.GetNormal()));
}

// Direction must be the full End - Start, not a unit vector, for times 0..1 to span the segment.
// With a start at 0, a direction of 10 and faces at 2 and 4, that axis allows 0.2..0.4.
bool FMath::LineBoxIntersection(const FBox& Box, const FVector& Start, const FVector& End, const FVector& Direction)
{
	// Slabs: the segment's parameter range inside each pair of faces must overlap.
	double TimeMin = 0.0;
	double TimeMax = 1.0;
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		const double D = Direction[Axis];
		// Parallel to this pair of faces, the division would blow up; the start coordinate alone
		// decides for the whole segment.
		if (FMath::Abs(D) < UE_DOUBLE_SMALL_NUMBER)
		{
			if (Start[Axis] < Box.Min[Axis] || Start[Axis] > Box.Max[Axis]) { return false; }
			continue;
		}
		double T0 = (Box.Min[Axis] - Start[Axis]) / D;
		double T1 = (Box.Max[Axis] - Start[Axis]) / D;
		// When the direction is negative the Max face is reached first.
		if (T0 > T1) { const double Swap = T0; T0 = T1; T1 = Swap; }
		TimeMin = FMath::Max(TimeMin, T0);
		TimeMax = FMath::Min(TimeMax, T1);
		if (TimeMin > TimeMax) { return false; }
	}
	return true;
}

bool FMath::SegmentTriangleIntersection(const FVector& StartPoint, const FVector& EndPoint, const FVector& A, const FVector& B, const FVector& C, FVector& OutIntersectPoint, FVector& OutTriangleNormal)
{
	const FVector Normal = (B - A) ^ (C - A);
	if (Normal.SizeSquared() <= UE_DOUBLE_SMALL_NUMBER * UE_DOUBLE_SMALL_NUMBER) { return false; }
	const FVector Segment = EndPoint - StartPoint;
	const double Denominator = Segment | Normal;
	// Scaling by the normal's length makes this a test of how far the segment travels across the
	// plane, whatever the triangle's size.
	if (FMath::Abs(Denominator) <= UE_DOUBLE_SMALL_NUMBER * Normal.Size()) { return false; }
	const double Time = ((A - StartPoint) | Normal) / Denominator;
	if (Time < 0.0 || Time > 1.0) { return false; }
	const FVector Point = StartPoint + Segment * Time;
	// Inside when the point is on the inner side of all three edges; edges count, so a ray along a
	// shared edge still hits one of its triangles.
	const double Tolerance = -UE_DOUBLE_KINDA_SMALL_NUMBER * Normal.Size();
	// Each left side equals edge length times normal length times distance from the edge, so
	// scaling the tolerance by both makes it a plain distance.
	if ((((B - A) ^ (Point - A)) | Normal) < Tolerance * (B - A).Size()) { return false; }
	if ((((C - B) ^ (Point - B)) | Normal) < Tolerance * (C - B).Size()) { return false; }
	if ((((A - C) ^ (Point - C)) | Normal) < Tolerance * (A - C).Size()) { return false; }
	OutIntersectPoint = Point;
	// The normal follows the winding of A, B, C and does not turn to face the segment's start.
	OutTriangleNormal = Normal.GetSafeNormal();
	return true;
}

// Projects the point and clamps to the ends. For a segment from 0 to 10 on X and the point (3, 4,
// 0), 30 / 100 gives (3, 0, 0). A zero-length segment has Dot1 = 0 and returns early, before the
// division.
FVector FMath::ClosestPointOnSegment(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint)
{
	const FVector Segment = EndPoint - StartPoint;
	const FVector VectToPoint = Point - StartPoint;
	const double Dot1 = VectToPoint | Segment;
	if (Dot1 <= 0) { return StartPoint; }
	const double Dot2 = Segment | Segment;
	if (Dot2 <= Dot1) { return EndPoint; }
	return StartPoint + Segment * (Dot1 / Dot2);
}

double FMath::PointDistToSegment(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint)
{
	return (Point - ClosestPointOnSegment(Point, StartPoint, EndPoint)).Size();
}

double FMath::PointDistToSegmentSquared(const FVector& Point, const FVector& StartPoint, const FVector& EndPoint)
{
	return (Point - ClosestPointOnSegment(Point, StartPoint, EndPoint)).SizeSquared();
}

double FMath::PointDistToLine(const FVector& Point, const FVector& Direction, const FVector& Origin)
{
	const FVector SafeDir = Direction.GetSafeNormal();
	const FVector OutClosestPoint = Origin + (SafeDir * ((Point - Origin) | SafeDir));
	return (OutClosestPoint - Point).Size();
}

// Takes away twice the part along the normal: (1, -1, 0) against (0, 1, 0) gives (1, 1, 0).
FVector FMath::GetReflectionVector(const FVector& Direction, const FVector& SurfaceNormal)
{
	const FVector SafeNormal = SurfaceNormal.GetSafeNormal();
	return Direction - SafeNormal * (2.0 * (Direction | SafeNormal));
}

FVector FMath::VInterpTo(const FVector& Current, const FVector& Target, float DeltaTime, float InterpSpeed)
{
	if (InterpSpeed <= 0.f) { return Target; }
	const FVector Dist = Target - Current;
	if (Dist.SizeSquared() < UE_KINDA_SMALL_NUMBER) { return Target; }
	return Current + Dist * Clamp<double>(DeltaTime * InterpSpeed, 0.0, 1.0);
}

// Moves at a steady speed and stops exactly on the target. Unlike VInterpTo, a speed of zero or
// less holds Current instead of jumping.
FVector FMath::VInterpConstantTo(const FVector& Current, const FVector& Target, float DeltaTime, float InterpSpeed)
{
	const FVector Delta = Target - Current;
	const double DeltaM = Delta.Size();
	const double MaxStep = InterpSpeed * DeltaTime;
	if (DeltaM > MaxStep)
	{
		if (MaxStep > 0.0) { return Current + Delta / DeltaM * MaxStep; }
		return Current;
	}
	return Target;
}

FRotator FMath::RInterpTo(const FRotator& Current, const FRotator& Target, float DeltaTime, float InterpSpeed)
{
	// Tested before the speed, so a frame with no elapsed time does not jump to the target.
	if (DeltaTime == 0.f || Current == Target) { return Current; }
	if (InterpSpeed <= 0.f) { return Target; }
	const double DeltaInterpSpeed = (double)InterpSpeed * DeltaTime;
	// Normalizing picks the shorter turn: yaw 170 to -170 differs by -340, which becomes 20.
	const FRotator Delta = (Target - Current).GetNormalized();
	if (Delta.IsNearlyZero()) { return Target; }
	const FRotator DeltaMove = Delta * Clamp<double>(DeltaInterpSpeed, 0.0, 1.0);
	return (Current + DeltaMove).GetNormalized();
}

namespace UE::Math::Private
{
	// Empty parts are kept when splitting, so "1,,3" fails on its middle part instead of passing
	// as two numbers.
	bool ParseThreeNumbers(const FString& Source, double& OutA, double& OutB, double& OutC)
	{
		TArray<FString> Parts;
		Source.Replace(TEXT(" "), TEXT("")).ParseIntoArray(Parts, TEXT(","), false);
		if (Parts.Num() != 3) { return false; }
		double Values[3];
		for (int32 Index = 0; Index < 3; ++Index)
		{
			const std::string Utf8 = Parts[Index].ToUtf8();
			if (Utf8.empty()) { return false; }
			char* End = nullptr;
			// strtod sets errno on a range error but does not clear it on success, so an older
			// value would look like a failure.
			errno = 0;
			Values[Index] = std::strtod(Utf8.c_str(), &End);
			// The whole part must be the number, and a finite one.
			if (End != Utf8.c_str() + Utf8.size() || errno == ERANGE || !FMath::IsFinite(Values[Index])) { return false; }
		}
		OutA = Values[0];
		OutB = Values[1];
		OutC = Values[2];
		return true;
	}
}
