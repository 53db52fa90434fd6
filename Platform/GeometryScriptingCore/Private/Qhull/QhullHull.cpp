/*
 * Runs the reentrant qhull library over a flat copy of the points and reads back which of them it
 * kept as hull vertices.
 */
#include "Qhull/QhullHull.h"

extern "C"
{
#include <libqhull_r/qhull_ra.h>
}
#include <cstdio>

namespace UE::Geometry
{
	TArray<int32> QhullVertexIds(const TArray<FVector>& Points)
	{
		TArray<int32> Ids;
		if (Points.Num() < 4) { return Ids; }
		TArray<coordT> Coordinates;
		Coordinates.Reserve(Points.Num() * 3);
		for (const FVector& P : Points) { Coordinates.Add(P.X); Coordinates.Add(P.Y); Coordinates.Add(P.Z); }
		qhT Context;
		qhT* qh = &Context;
		// Flat or degenerate input is an answer here, not an error to print.
		FILE* Quiet = fopen("/dev/null", "w");
		qh_zero(qh, Quiet);
		char Command[] = "qhull Qt";
		const int ExitCode = qh_new_qhull(qh, 3, Points.Num(), Coordinates.GetData(), False, Command, nullptr, Quiet);
		if (ExitCode == 0)
		{
			// FORALLvertices expands to code that uses variables named vertex and qh, so neither
			// can be renamed.
			vertexT* vertex;
			// The id is the point's place in Coordinates, which matches Points because each point
			// adds one triple.
			FORALLvertices { Ids.Add(qh_pointid(qh, vertex->point)); }
		}
		qh_freeqhull(qh, !qh_ALL);
		int CurLong = 0, TotLong = 0;
		qh_memfreeshort(qh, &CurLong, &TotLong);
		if (Quiet) { fclose(Quiet); }
		Ids.Sort();
		return Ids;
	}
}
