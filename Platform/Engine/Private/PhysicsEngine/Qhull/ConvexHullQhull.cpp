// The engine's convex hull on qhull. In a folder of its own: qhull's C headers define macros
// (True, False, FORALLfacets, ...) that no other file of a unity batch should see.
#include "PhysicsEngine/ConvexElem.h"
#include "Testing/PhysicsTesting.h"

extern "C"
{
#include <libqhull_r/qhull_ra.h>
}
#include <atomic>
#include <cstdio>

namespace
{
	std::atomic<int64> HullsComputed{0};
}

int64 UE::Testing::NumConvexHullsComputed() { return HullsComputed.load(); }

namespace UE::PhysicsEngine
{
	TArray<int32> ComputeConvexHull(const TArray<FVector>& Points)
	{
		++HullsComputed;
		TArray<int32> Result;
		// qhull misreads non-finite input; such points take no part in the hull.
		TArray<int32> InputIds;
		TArray<coordT> Coordinates;
		InputIds.Reserve(Points.Num());
		Coordinates.Reserve(Points.Num() * 3);
		for (int32 Index = 0; Index < Points.Num(); ++Index)
		{
			const FVector& P = Points[Index];
			if (!FMath::IsFinite(P.X) || !FMath::IsFinite(P.Y) || !FMath::IsFinite(P.Z)) { continue; }
			InputIds.Add(Index);
			Coordinates.Append({P.X, P.Y, P.Z});
		}
		if (InputIds.Num() < 4) { return Result; }

		qhT Context;
		qhT* qh = &Context;
		// Flat or degenerate input is an answer (no hull), not an error to print.
		FILE* Quiet = fopen("/dev/null", "w");
		qh_zero(qh, Quiet);
		char Command[] = "qhull Qt";
		const int ExitCode = qh_new_qhull(qh, 3, InputIds.Num(), Coordinates.GetData(), False, Command, nullptr, Quiet);
		if (ExitCode == 0)
		{
			facetT* facet;
			FORALLfacets
			{
				if (qh_setsize(qh, facet->vertices) != 3) { continue; }
				int32 Corner[3];
				int32 Count = 0;
				vertexT* vertex;
				vertexT** vertexp;
				FOREACHvertex_(facet->vertices) { Corner[Count++] = InputIds[qh_pointid(qh, vertex->point)]; }
				const FVector& A = Points[Corner[0]];
				const FVector Cross = (Points[Corner[1]] - A) ^ (Points[Corner[2]] - A);
				// Triangulating a merged face can leave slivers of no area: they add nothing.
				if (Cross.SizeSquared() <= 0.0) { continue; }
				const FVector Outward(facet->normal[0], facet->normal[1], facet->normal[2]);
				if ((Cross | Outward) < 0.0) { Swap(Corner[1], Corner[2]); }
				// The engine's winding: (C - A) x (B - A) points out.
				Result.Append({Corner[0], Corner[2], Corner[1]});
			}
		}
		qh_freeqhull(qh, !qh_ALL);
		int CurLong = 0;
		int TotLong = 0;
		qh_memfreeshort(qh, &CurLong, &TotLong);
		if (Quiet) { fclose(Quiet); }
		return Result;
	}
}
