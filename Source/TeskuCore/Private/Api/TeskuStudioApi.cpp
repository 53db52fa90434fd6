/*
 * Lists and creates studio projects, builds and configures the nodes of their graphs over HTTP,
 * and reads the JSON that comes back. Requests go through one client with options that carry the
 * cancel flag and a shared timeout, and a client error is handed to the caller as it is. Changes
 * to a node share one PUT helper, while reading a node fetches the whole graph and searches it. A
 * caller needs a project and graph reference first, then the ids returned by node creation, before
 * it can link nodes or set their content. The helpers towards the end work on JSON or text already
 * in hand and send nothing.
 */
#include "Api/TeskuStudioApi.h"

#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/Paths.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

// The cancel flag is kept as a pointer and passed along with later requests, so it must outlive
// this object.
FTeskuStudioApi::FTeskuStudioApi(const FTeskuHttpClient& InClient, const std::atomic<bool>* InCancelFlag)
	: Client(InClient)
	, CancelFlag(InCancelFlag)
{
}

// Shared by all instances. Options reads it anew for each request, so a change takes effect from
// the next one.
float FTeskuStudioApi::CallTimeoutSeconds = 120.0f;

// Starts from the common request options and replaces only their timeout. The retry choice is left
// to the call, because repeating a run start would submit the run again.
FTeskuRequestOptions FTeskuStudioApi::Options(bool bRetry) const
{
	FTeskuRequestOptions Out = RequestOptions(bRetry, CancelFlag);
	Out.TimeoutSeconds = CallTimeoutSeconds;
	return Out;
}

// Ends without a slash; PutNode appends an action such as "/image" straight to it.
FString FTeskuStudioApi::NodePath(const FTeskuGraphRef& Graph, const FString& NodeId)
{
	return FString::Printf(TEXT("%s/nodes/%s"), *GraphPath(Graph), *Segment(NodeId));
}

// Reads the listing page by page and returns it with the most recently updated project first. An
// error on any page discards the pages already read, so a caller never gets a partial list.
TValueOrError<TArray<FTeskuStudioProject>, FTeskuError> FTeskuStudioApi::ListProjects() const
{
	TArray<FTeskuStudioProject> Projects;
	int32 Skip = 0;
	while (true)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Page =
			Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/mcp/projects?skip=%d&limit=%d"), Skip, ProjectPageLimit), nullptr, Options(true));
		if (Page.HasError()) { return MakeError(Page.StealError()); }

		const TArray<TSharedPtr<FJsonValue>>* Rows = ArrayField(Page.GetValue(), TEXT("projects"));
		// Counts the raw rows, not the projects kept. A full page holding one unusable row would
		// otherwise look short and end the listing early. An answer without the array counts as
		// zero rows and ends the listing normally.
		const int32 RowCount = Rows ? Rows->Num() : 0;
		if (Rows)
		{
			for (const TSharedPtr<FJsonValue>& Row : *Rows)
			{
				const TSharedPtr<FJsonObject> Object = AsObjectOrNull(Row);
				if (!Object.IsValid()) { continue; }
				FTeskuStudioProject Project = FTeskuStudioProject::FromJson(Object);
				// A project without an id could not be addressed by later calls, so it is dropped.
				if (!Project.ProjectId.IsEmpty()) { Projects.Add(MoveTemp(Project)); }
			}
		}
		// A short page is the last one. If the limit were 100, 250 projects would take skips 0,
		// 100 and 200, and 200 projects would need a third, empty page to show the end. Testing
		// this before the bound lets a short page past the bound still succeed.
		if (RowCount < ProjectPageLimit) { break; }
		if (Skip > ProjectSkipBound)
		{
			// A full page at the bound: there are more projects than were read. Handing back part
			// of the account as the whole of it would make callers act on a wrong list.
			return MakeError(FTeskuError::Api(TEXT("The studio project listing never ended."), 0, FString()));
		}
		Skip += ProjectPageLimit;
	}
	// The sort is stable, so projects with equal times keep the order in which the service listed
	// them.
	Projects.StableSort([](const FTeskuStudioProject& A, const FTeskuStudioProject& B) { return A.UpdatedAt > B.UpdatedAt; });
	return MakeValue(MoveTemp(Projects));
}

TValueOrError<FTeskuStudioProject, FTeskuError> FTeskuStudioApi::CreateProject(const FString& Name) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("name"), Name);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), TEXT("/mcp/projects"), Body, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FTeskuStudioProject Project = FTeskuStudioProject::FromJson(Answer.GetValue());
	// The request has succeeded by now, but without an id the project cannot be used, so this
	// counts as an error.
	if (Project.ProjectId.IsEmpty()) { return MakeError(FTeskuError::Json(TEXT("Project create response missing id."))); }
	return MakeValue(MoveTemp(Project));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuStudioApi::GetProject(const FString& ProjectId) const
{
	return Client.JsonRequest(TEXT("GET"), TEXT("/mcp/projects/") + Segment(ProjectId), nullptr, Options(true));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuStudioApi::GetGraph(const FTeskuGraphRef& Graph) const
{
	return Client.JsonRequest(TEXT("GET"), GraphPath(Graph), nullptr, Options(true));
}

// A node that is not in the graph is a success holding a null pointer; an error means that the
// graph request itself failed. Callers must test both, as ReadNodeOutput does.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuStudioApi::FetchNode(const FTeskuGraphRef& Graph, const FString& NodeId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GraphObject = GetGraph(Graph);
	if (GraphObject.HasError()) { return MakeError(GraphObject.StealError()); }
	return MakeValue(FindNode(GraphObject.GetValue(), NodeId));
}

// The coordinates travel as a nested position object. The returned id is what the link, set and
// run calls expect.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::CreateNode(const FTeskuGraphRef& Graph, const FString& Type, double X, double Y) const
{
	TSharedRef<FJsonObject> Position = MakeShared<FJsonObject>();
	Position->SetNumberField(TEXT("x"), X);
	Position->SetNumberField(TEXT("y"), Y);
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("type"), Type);
	Body->SetObjectField(TEXT("position"), Position);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), GraphPath(Graph) + TEXT("/nodes"), Body, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FString Id = FieldText(Answer.GetValue(), TEXT("id"));
	if (Id.IsEmpty()) { return MakeError(FTeskuError::Json(TEXT("Node create response missing id."))); }
	return MakeValue(MoveTemp(Id));
}

// Unlike in CreateNode, an answer without an id is no error here: the link counts as made and the
// returned id is empty.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::CreateLink(const FTeskuGraphRef& Graph, const FString& SourceId, const FString& TargetId,
	const FString& SourceSocket, const FString& TargetSocket) const
{
	const TSharedRef<FJsonObject> Body = LinkBody(SourceId, TargetId, SourceSocket, TargetSocket);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), GraphPath(Graph) + TEXT("/links"), Body, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	return MakeValue(FieldText(Answer.GetValue(), TEXT("id")));
}

// Sends one change to one node. The action must bring its own leading slash, and the body of the
// answer is dropped, so callers learn only whether the request succeeded.
TValueOrError<void, FTeskuError> FTeskuStudioApi::PutNode(const FTeskuGraphRef& Graph, const FString& NodeId, const TCHAR* Action,
	const TSharedPtr<FJsonObject>& Body) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("PUT"), NodePath(Graph, NodeId) + Action, Body, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	return MakeValue();
}

// Writes the same property key that NodeImageAsset reads back.
TValueOrError<void, FTeskuError> FTeskuStudioApi::SetNodeImage(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(ImageAssetProperty(), ImageAssetId);
	return PutNode(Graph, NodeId, TEXT("/image"), Body);
}

TValueOrError<void, FTeskuError> FTeskuStudioApi::SetNodeTexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& TextureAssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TextureAssetProperty(), TextureAssetId);
	return PutNode(Graph, NodeId, TEXT("/texture"), Body);
}

TValueOrError<void, FTeskuError> FTeskuStudioApi::SetGenerationMode(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Mode) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("mode"), Mode);
	return PutNode(Graph, NodeId, TEXT("/generation-mode"), Body);
}

// A null pointer selects the default model and polygon count. An object that is given goes out as
// it is, without a merge, so a caller setting only one option gets no defaults for the others.
TValueOrError<void, FTeskuError> FTeskuStudioApi::SetGeneration3dOptions(const FTeskuGraphRef& Graph, const FString& NodeId,
	const TSharedPtr<FJsonObject>& GenerationOptions) const
{
	// This shares the caller's object instead of copying it. The defaults below are written only
	// into a new object, so the caller's options stay unchanged.
	TSharedPtr<FJsonObject> Body = GenerationOptions;
	if (!Body.IsValid())
	{
		Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("model"), TEXT("hunyuan_3d_3_1"));
		Body->SetNumberField(TEXT("polygon_count"), 500000);
	}
	return PutNode(Graph, NodeId, TEXT("/generation-3d-options"), Body);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuStudioApi::GetCapabilities() const
{
	return Client.JsonRequest(TEXT("GET"), TEXT("/mcp/capabilities"), nullptr, Options(true));
}

FString FTeskuStudioApi::FieldText(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	return StudioText(Object, *Key);
}

FString FTeskuStudioApi::FieldText(const TSharedPtr<FJsonValue>& Value)
{
	return StudioText(Value);
}

// Counts array elements without looking at them; a graph with no node array gives zero.
int32 FTeskuStudioApi::CountNodes(const TSharedPtr<FJsonObject>& Graph)
{
	const TArray<TSharedPtr<FJsonValue>>* Nodes = ArrayField(Graph, TEXT("nodes"));
	return Nodes ? Nodes->Num() : 0;
}

// Returns the first node with this id, or null when the list or the node is missing. FString's ==
// ignores case, so ids that differ only in case are taken as equal.
TSharedPtr<FJsonObject> FTeskuStudioApi::FindNode(const TSharedPtr<FJsonObject>& Graph, const FString& NodeId)
{
	const TArray<TSharedPtr<FJsonValue>>* Nodes = ArrayField(Graph, TEXT("nodes"));
	if (!Nodes) { return nullptr; }
	for (const TSharedPtr<FJsonValue>& Element : *Nodes)
	{
		TSharedPtr<FJsonObject> Node = AsObjectOrNull(Element);
		if (Node.IsValid() && FieldText(Node, TEXT("id")) == NodeId) { return Node; }
	}
	return nullptr;
}

// Missing properties become a new empty object, so callers can read fields without a null check.
TSharedRef<FJsonObject> FTeskuStudioApi::NodeProperties(const TSharedPtr<FJsonObject>& Node)
{
	const TSharedPtr<FJsonObject> Properties = ObjectField(Node, TEXT("properties"));
	return Properties.IsValid() ? Properties.ToSharedRef() : MakeShared<FJsonObject>();
}

// An image edit node may hold its result under a separate output key, and that result wins. Until
// there is one, the node is read like other types, through the common image key.
FString FTeskuStudioApi::NodeImageAsset(const TSharedPtr<FJsonObject>& Node)
{
	const TSharedRef<FJsonObject> Properties = NodeProperties(Node);
	if (FieldText(Node, TEXT("type")) == NodeImageEdit())
	{
		const FString Output = FieldText(Properties, TEXT("output_image_asset_id"));
		if (!Output.IsEmpty()) { return Output; }
	}
	return FieldText(Properties, ImageAssetProperty());
}

// The extension is lowered first, so "Photo.JPG" gives "image/jpeg". An empty result marks a type
// that is not handled, and callers must test for it.
FString FTeskuStudioApi::ImageContentType(const FString& Path)
{
	const FString Extension = FPaths::GetExtension(Path, true).ToLower();
	if (Extension == TEXT(".png")) { return TEXT("image/png"); }
	if (Extension == TEXT(".jpg") || Extension == TEXT(".jpeg")) { return TEXT("image/jpeg"); }
	if (Extension == TEXT(".webp")) { return TEXT("image/webp"); }
	return FString();
}

// Splitting at white space and joining with single spaces turns "  My   chair " into "My chair".
// The length and duplicate checks work on this cleaned form, which is also what the caller gets
// back.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::CleanProjectName(const FString& Name, const TArray<FString>& ExistingNames)
{
	TArray<FString> Words;
	Name.ParseIntoArrayWS(Words);
	const FString Clean = FString::Join(Words, TEXT(" "));
	if (Clean.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("Enter a name for the project."), TEXT("invalid_name"))); }
	if (Clean.Len() > ProjectNameMaxLength)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Project names can be at most %d characters."), ProjectNameMaxLength), TEXT("invalid_name")));
	}
	for (const FString& Existing : ExistingNames)
	{
		// FString's == ignores case, so "my chair" collides with an existing "My chair". The
		// existing names are compared as passed in, without the same cleaning.
		if (Existing == Clean)
		{
			return MakeError(FTeskuError::Service(
				FString::Printf(TEXT("You already have a project called \"%s\". Pick it from the list instead."), *Clean), TEXT("invalid_name")));
		}
	}
	return MakeValue(Clean);
}

// The message is searched as well, which also catches an error that names the code only in its
// text.
bool FTeskuStudioApi::IsProjectMissing(const FTeskuError& Error)
{
	return Error.Code == ProjectNotFoundCode() || Error.Message.Contains(ProjectNotFoundCode(), ESearchCase::IgnoreCase);
}

// Builds the ids that a studio run start needs. The run methods add their own fields to the
// returned object before sending it.
TSharedRef<FJsonObject> FTeskuStudioApi::ExecutionTarget(const FTeskuGraphRef& Graph, const FString& NodeId)
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("project_id"), Graph.ProjectId);
	Body->SetStringField(TEXT("graph_id"), Graph.GraphId);
	Body->SetStringField(TEXT("node_id"), NodeId);
	return Body;
}
