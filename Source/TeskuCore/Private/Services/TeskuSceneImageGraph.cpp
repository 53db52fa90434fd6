/*
 * Places a scene image request's nodes in a studio graph and creates them in a way that survives
 * an interrupted try. PlanLayout picks a free spot from the graph's JSON. EnsureNode writes a
 * marker to the journal, creates the node, then records its id; on a retry it first uses
 * FindOrphanNode to adopt a node whose creation was never recorded. GraphLinkIds indexes the
 * existing links for lookup.
 */
#include "TeskuSceneImageGraph.h"

#include "Api/TeskuApiRead.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuSceneImageJournal.h"

namespace UE::Tesku::SceneImages
{
	namespace
	{
		// A missing position or coordinate counts as 0, so such a node still takes part in the
		// layout.
		FGraphPoint PositionOf(const TSharedPtr<FJsonObject>& Node)
		{
			const TSharedPtr<FJsonObject> Position = Obj(Node, TEXT("position"));
			FGraphPoint Point;
			Point.X = TeskuApiRead::Number(Position, TEXT("x")).Get(0.0);
			Point.Y = TeskuApiRead::Number(Position, TEXT("y")).Get(0.0);
			return Point;
		}

		/** Node ids the journal knows: every input's and the request's own. */
		TSet<FString> KnownNodeIds(const TSharedPtr<FJsonObject>& Steps)
		{
			TSet<FString> Known;
			if (const TSharedPtr<FJsonObject> Inputs = Obj(Steps, TEXT("inputs")))
			{
				for (const auto& Field : Inputs->Values)
				{
					const FString Id = Field.Value.IsValid() && Field.Value->Type == EJson::Object ? Str(Field.Value->AsObject(), TEXT("node_id")) : FString();
					if (!Id.IsEmpty()) { Known.Add(Id); }
				}
			}
			const FString Own = Str(Steps, TEXT("node_id"));
			if (!Own.IsEmpty()) { Known.Add(Own); }
			return Known;
		}
	}

	FGraphPoint PlanLayout(const TSharedPtr<FJsonObject>& Graph, const TSharedPtr<FJsonObject>& Request)
	{
		const TArray<TSharedPtr<FJsonObject>> Nodes = TeskuApiRead::Objects(Graph, TEXT("nodes"));
		TOptional<double> Bottom;
		for (const TSharedPtr<FJsonObject>& Node : Nodes)
		{
			// The first node sets the start value, so a graph that lies wholly above Y 0 is not
			// measured from 0.
			Bottom = FMath::Max(Bottom.Get(PositionOf(Node).Y), PositionOf(Node).Y);
		}
		const FString SourceId = Str(Obj(Request, TEXT("source")), TEXT("node_id"));
		if (!SourceId.IsEmpty())
		{
			// A source that is no longer in the graph falls through to the new row at the bottom.
			const TSharedPtr<FJsonObject>* Source = Nodes.FindByPredicate([&SourceId](const TSharedPtr<FJsonObject>& Node) { return FTeskuStudioApi::FieldText(Node, TEXT("id")) == SourceId; });
			if (Source)
			{
				const FGraphPoint From = PositionOf(*Source);
				const double Column = From.X + LayoutColumnStep;
				TOptional<double> Lowest;
				for (const TSharedPtr<FJsonObject>& Node : Nodes)
				{
					const FGraphPoint At = PositionOf(Node);
					// Finds the lowest node in the next column at or below the source, with a
					// tolerance of one unit. With the source at Y 100 and nodes there at 100 and
					// 500, the new one goes to 900; with none there it goes to 100, level with the
					// source.
					if (FMath::Abs(At.X - Column) < 1.0 && At.Y >= From.Y)
					{
						Lowest = FMath::Max(Lowest.Get(At.Y), At.Y);
					}
				}
				return FGraphPoint{Column, Lowest.IsSet() ? *Lowest + 400.0 : From.Y};
			}
		}
		// A new row below everything; an empty graph starts at (400, 0).
		return FGraphPoint{LayoutColumnStep, Bottom.Get(-400.0) + 400.0};
	}

	FString FindOrphanNode(const TSharedPtr<FJsonObject>& Graph, const FString& Type, FGraphPoint Point, const TSet<FString>& KnownIds)
	{
		for (const TSharedPtr<FJsonObject>& Node : TeskuApiRead::Objects(Graph, TEXT("nodes")))
		{
			const FString Id = FTeskuStudioApi::FieldText(Node, TEXT("id"));
			const FGraphPoint At = PositionOf(Node);
			const TSharedRef<FJsonObject> Properties = FTeskuStudioApi::NodeProperties(Node);
			// All conditions together mark a node left by an earlier try: the right type and
			// place, not in the journal, and neither image nor execution id. Dropping one could
			// adopt a node that is in use.
			if (Str(Node, TEXT("type")) == Type && !KnownIds.Contains(Id) && FMath::Abs(At.X - Point.X) < 1.0 && FMath::Abs(At.Y - Point.Y) < 1.0
				&& FTeskuStudioApi::FieldText(Properties, FTeskuStudioApi::ImageAssetProperty()).IsEmpty()
				&& FTeskuStudioApi::FieldText(Properties, FTeskuStudioApi::ExecutionIdProperty()).IsEmpty())
			{
				return Id;
			}
		}
		return FString();
	}

	TMap<FString, FString> GraphLinkIds(const TSharedPtr<FJsonObject>& Graph)
	{
		TMap<FString, FString> Links;
		for (const TSharedPtr<FJsonObject>& Link : TeskuApiRead::Objects(Graph, TEXT("links")))
		{
			FString Source = Str(Link, TEXT("source"));
			if (Source.IsEmpty()) { Source = Str(Link, TEXT("source_id")); }
			FString Target = Str(Link, TEXT("target"));
			if (Target.IsEmpty()) { Target = Str(Link, TEXT("target_id")); }
			FString Socket = Str(Link, TEXT("target_socket_id"));
			if (Socket.IsEmpty()) { Socket = FTeskuStudioApi::SocketImage(); }
			// The key is "source|target|socket", and a link without a socket counts as going to
			// the image socket. If two links share a key, the later one's id stays.
			Links.Add(Source + TEXT("|") + Target + TEXT("|") + Socket, FTeskuStudioApi::FieldText(Link, TEXT("id")));
		}
		return Links;
	}

	TValueOrError<FString, FTeskuError> EnsureNode(const FNodeContext& Context, const TSharedPtr<FJsonObject>& Entry, const FString& Type, FGraphPoint Point,
		bool& bOutMarkerNotSaved)
	{
		// Lets the caller tell a failed journal write, where no node was requested, from an error
		// of the service.
		bOutMarkerNotSaved = false;
		// The marker is left from an earlier try, so its node may already exist. On a first try
		// there is none and the search is skipped.
		if (Flag(Entry, TEXT("creating")))
		{
			const FString Orphan = FindOrphanNode(Context.Graph, Type, Point, KnownNodeIds(Context.Steps));
			if (!Orphan.IsEmpty())
			{
				Entry->SetStringField(TEXT("node_id"), Orphan);
				SaveJournal(Context.RequestId, Context.Journal);
				return MakeValue(Orphan);
			}
		}
		// The marker goes to disk before the node can exist, so a lost answer is found again.
		Entry->SetBoolField(TEXT("creating"), true);
		// Stops before the request if the marker is not on disk, since a lost answer could then
		// lead to a second node.
		if (!SaveJournal(Context.RequestId, Context.Journal))
		{
			bOutMarkerNotSaved = true;
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not write %s."), *JournalPath(Context.RequestId)), TEXT("storage")));
		}
		TValueOrError<FString, FTeskuError> Created = Context.Api->CreateNode(Context.GraphRef, Type, Point.X, Point.Y);
		if (Created.HasError())
		{
			return Created;
		}
		Entry->SetStringField(TEXT("node_id"), Created.GetValue());
		// The result can be ignored: if this write fails, the marker on disk still leads the next
		// try to the node through the orphan search.
		SaveJournal(Context.RequestId, Context.Journal);
		return Created;
	}
}
