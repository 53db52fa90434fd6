// Where a scene image request's nodes go in the project's graph, how a node is made for a journal
// entry without ever making it twice, and which links the graph already has.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuStudioApi;

namespace UE::Tesku::SceneImages
{
	/** The column and row steps of the layout grid. */
	constexpr double LayoutColumnStep = 400.0;
	constexpr double LayoutRowStep = 200.0;

	struct FGraphPoint
	{
		double X = 0.0;
		double Y = 0.0;
	};

	/** What EnsureNode works in: the journal (saved as it goes), its steps, the graph read at the
	 *  start of the job, and the job's studio client. */
	struct FNodeContext
	{
		FString RequestId;
		TSharedPtr<FJsonObject> Journal;
		TSharedPtr<FJsonObject> Steps;
		TSharedPtr<FJsonObject> Graph;
		const FTeskuStudioApi* Api = nullptr;
		FTeskuGraphRef GraphRef;
	};

	/** The anchor of a request's new nodes: beside an edited node of the graph, else a new row below everything. */
	FGraphPoint PlanLayout(const TSharedPtr<FJsonObject>& Graph, const TSharedPtr<FJsonObject>& Request);
	/** A node of the type, within 1.0 of the point on each axis, unknown to the journal and holding
	 *  neither image nor run: what a creation whose answer was lost left behind. Empty when none. */
	FString FindOrphanNode(const TSharedPtr<FJsonObject>& Graph, const FString& Type, FGraphPoint Point, const TSet<FString>& KnownIds);
	/** "source|target|socket" (socket "image" when empty) to the link's id. */
	TMap<FString, FString> GraphLinkIds(const TSharedPtr<FJsonObject>& Graph);
	/** The entry's node: adopted when an earlier creation may have made it, else created after the
	 *  marker is on disk. bOutMarkerNotSaved: the marker could not be written, nothing was asked for. */
	TValueOrError<FString, FTeskuError> EnsureNode(const FNodeContext& Context, const TSharedPtr<FJsonObject>& Entry, const FString& Type, FGraphPoint Point,
		bool& bOutMarkerNotSaved);
}
