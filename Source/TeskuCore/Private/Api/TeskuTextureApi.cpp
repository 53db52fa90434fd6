// The texture API's graph, node and run-start requests, and the static readers of its answers.
#include "Api/TeskuTextureApi.h"

#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

namespace
{
	// FString's == ignores case, so the word tests built on this accept any casing of their words.
	bool IsOneOf(const FString& Word, std::initializer_list<const TCHAR*> Words)
	{
		for (const TCHAR* Candidate : Words)
		{
			if (Word == Candidate) { return true; }
		}
		return false;
	}
}

bool FTeskuTextureApi::IsRetextureMode(const FString& Word)
{
	return IsOneOf(Word, {RetextureModeEdit(), RetextureModeBlank()});
}

bool FTeskuTextureApi::IsRetextureWorkflow(const FString& Word)
{
	return IsOneOf(Word, {RetextureWorkflowMultiview(), RetextureWorkflowSequential()});
}

bool FTeskuTextureApi::IsTilingMode(const FString& Word)
{
	return IsOneOf(Word, {TilingNonTiled(), TilingAlreadyTiled(), TilingMakeTileable()});
}

// Narrower than IsMeshNodeType: a 3D edit node holds a mesh but is not accepted here as the source
// of a link to a retexture node.
bool FTeskuTextureApi::LinksToRetexture(const FString& NodeType)
{
	return IsOneOf(NodeType, {NodeGenerate3d(), NodeOriginal3d(), Node3dRetexture()});
}

// MeshSource relies on this to decide which nodes can supply a mesh, so a new mesh node type must
// be added here to be found.
bool FTeskuTextureApi::IsMeshNodeType(const FString& NodeType)
{
	return IsOneOf(NodeType, {NodeGenerate3d(), NodeOriginal3d(), Node3dEdit(), Node3dRetexture()});
}

// Only the pointer to the cancel flag is kept, so the flag must stay alive as long as this object.
FTeskuTextureApi::FTeskuTextureApi(const FTeskuHttpClient& InClient, const std::atomic<bool>* InCancelFlag)
	: Client(InClient)
	, CancelFlag(InCancelFlag)
{
}

// Sets no timeout of its own, unlike FTeskuStudioApi, so changing that class's timeout has no
// effect on these requests.
FTeskuRequestOptions FTeskuTextureApi::Options(bool bRetry) const
{
	return RequestOptions(bRetry, CancelFlag);
}

// Finds the graph to work in for a project, using "root" when the answer names no active one.
// OutName may be null, and it is written only on success.
TValueOrError<FTeskuGraphRef, FTeskuError> FTeskuTextureApi::FetchProjectGraph(const FString& ProjectId, FString* OutName) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/mcp/projects/%s"), *Segment(ProjectId)), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FString GraphId = PlainText(Answer.GetValue(), TEXT("active_graph_id"));
	if (GraphId.IsEmpty()) { GraphId = TEXT("root"); }
	if (OutName) { *OutName = PlainText(Answer.GetValue(), TEXT("name")); }
	return MakeValue(FTeskuGraphRef(ProjectId, GraphId));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureApi::FetchGraph(const FTeskuGraphRef& Graph) const
{
	return Client.JsonRequest(TEXT("GET"), GraphPath(Graph), nullptr, Options(true));
}

// Fetches the whole graph and picks one node's properties. A node without any gives an empty
// object, so a successful result can be read without a null check.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuTextureApi::FetchNodeProperties(const FTeskuGraphRef& Graph, const FString& NodeId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> GraphObject = FetchGraph(Graph);
	if (GraphObject.HasError()) { return MakeError(GraphObject.StealError()); }
	if (const TArray<TSharedPtr<FJsonValue>>* Nodes = ArrayField(GraphObject.GetValue(), TEXT("nodes")))
	{
		for (const TSharedPtr<FJsonValue>& Element : *Nodes)
		{
			const TSharedPtr<FJsonObject> Node = AsObjectOrNull(Element);
			if (!Node.IsValid() || PlainText(Node, TEXT("id")) != NodeId) { continue; }
			const TSharedPtr<FJsonObject> Properties = ObjectField(Node, TEXT("properties"));
			return MakeValue(Properties.IsValid() ? Properties : MakeShared<FJsonObject>());
		}
	}
	// The status and code are set here, not taken from an answer: the graph request succeeded but
	// the node was not in it. Callers can thus tell a vanished node from a failed request.
	return MakeError(FTeskuError::Api(FString::Printf(TEXT("Node %s is no longer in the graph."), *NodeId), 404, TEXT("NODE_NOT_FOUND")));
}

// Sends a POST that makes something new and returns the id found under Key. It is never retried,
// because a request that took effect but whose answer was lost would make a second node, run or
// batch.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::CreateOnce(const FString& Path, const TSharedRef<FJsonObject>& Body, const TCHAR* Key,
	const TCHAR* MissingMessage) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), Path, Body, Options(false));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FString Id = PlainText(Answer.GetValue(), Key);
	// The service may have created the item already, so calling again after this error can leave
	// two.
	if (Id.IsEmpty()) { return MakeError(FTeskuError::Json(MissingMessage)); }
	return MakeValue(MoveTemp(Id));
}

// The run starts in this class come through here and so share the rule against retries.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::StartExecution(const FString& Path, const TSharedRef<FJsonObject>& Body) const
{
	return CreateOnce(Path, Body, TEXT("execution_id"), TEXT("Run response missing execution_id."));
}

TValueOrError<FString, FTeskuError> FTeskuTextureApi::CreateNode(const FTeskuGraphRef& Graph, const FString& NodeType, double X, double Y) const
{
	TSharedRef<FJsonObject> Position = MakeShared<FJsonObject>();
	Position->SetNumberField(TEXT("x"), X);
	Position->SetNumberField(TEXT("y"), Y);
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("type"), NodeType);
	Body->SetObjectField(TEXT("position"), Position);
	return CreateOnce(GraphPath(Graph) + TEXT("/nodes"), Body, TEXT("id"), TEXT("Node create response missing id."));
}

// Also sent once only, but not through CreateOnce, which would turn a missing id into an error.
// Here the link counts as made and an empty id is returned.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::CreateLink(const FTeskuGraphRef& Graph, const FString& SourceId, const FString& TargetId,
	const FString& SourceSocket, const FString& TargetSocket) const
{
	const TSharedRef<FJsonObject> Body = LinkBody(SourceId, TargetId, SourceSocket, TargetSocket);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("POST"), GraphPath(Graph) + TEXT("/links"), Body, Options(false));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	return MakeValue(PlainText(Answer.GetValue(), TEXT("id")));
}

// Retrying is fine here, unlike for the POST requests: setting the same value on a node twice
// leaves it as setting it once does. The action supplies its own leading slash.
TValueOrError<void, FTeskuError> FTeskuTextureApi::PutNode(const FTeskuGraphRef& Graph, const FString& NodeId, const TCHAR* Action,
	const TSharedRef<FJsonObject>& Body) const
{
	const FString Path = FString::Printf(TEXT("%s/nodes/%s%s"), *GraphPath(Graph), *Segment(NodeId), Action);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("PUT"), Path, Body, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuTextureApi::SetNodeImage(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("image_asset_id"), ImageAssetId);
	return PutNode(Graph, NodeId, TEXT("/image"), Body);
}

TValueOrError<void, FTeskuError> FTeskuTextureApi::SetNodeTexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& AssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TextureAssetProperty(), AssetId);
	return PutNode(Graph, NodeId, TEXT("/texture"), Body);
}

// Starts a retexture of a mesh on a graph node and returns the run's id. The prompt is sent as
// given, so mentions of the reference must be replaced through SubstituteReference beforehand.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::Run3dRetexture(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& MeshAssetId,
	const FString& Prompt, const FString& ReferenceImageAssetId, const FString& Mode, const FString& Workflow) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("project_id"), Graph.ProjectId);
	Body->SetStringField(TEXT("graph_id"), Graph.GraphId);
	Body->SetStringField(TEXT("node_id"), NodeId);
	Body->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
	Body->SetStringField(TEXT("prompt"), Prompt);
	// An unknown or empty mode silently becomes edit, and an unknown workflow below becomes
	// multiview, so a mistyped word gives a default run and not an error. Accepted words go out in
	// the caller's own casing.
	Body->SetStringField(TEXT("mode"), IsRetextureMode(Mode) ? Mode : FString(RetextureModeEdit()));
	Body->SetStringField(TEXT("workflow"), IsRetextureWorkflow(Workflow) ? Workflow : FString(RetextureWorkflowMultiview()));
	// The key is left out when there is no reference image, so the service is not sent an empty
	// id.
	if (!ReferenceImageAssetId.IsEmpty()) { Body->SetStringField(TEXT("reference_image_asset_id"), ReferenceImageAssetId); }
	return StartExecution(TEXT("/mcp/executions/3d-retexture"), Body);
}

// Names a node in a graph as its target, whereas ExecuteImage and ExecuteMesh need only an asset
// id and no project.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::RunProjectPbr(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ConditioningImageAssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("project_id"), Graph.ProjectId);
	Body->SetStringField(TEXT("graph_id"), Graph.GraphId);
	Body->SetStringField(TEXT("node_id"), NodeId);
	if (!ConditioningImageAssetId.IsEmpty()) { Body->SetStringField(TEXT("conditioning_image_asset_id"), ConditioningImageAssetId); }
	return StartExecution(TEXT("/mcp/executions/pbr"), Body);
}

TValueOrError<FString, FTeskuError> FTeskuTextureApi::ExecuteImage(const FString& ImageAssetId, const FString& TilingMode, bool bDisplacement) const
{
	return StartExecution(TEXT("/pbr/execute/image"), ImageExecutionBody(ImageAssetId, TilingMode, bDisplacement));
}

TValueOrError<FString, FTeskuError> FTeskuTextureApi::ExecuteMesh(const FString& MeshAssetId, const FString& ConditioningImageAssetId) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("asset_id"), MeshAssetId);
	if (!ConditioningImageAssetId.IsEmpty()) { Body->SetStringField(TEXT("conditioning_image_asset_id"), ConditioningImageAssetId); }
	return StartExecution(TEXT("/pbr/execute/mesh"), Body);
}

// One request covers all the meshes, and the returned id names the batch, not a single run. An
// empty list is not stopped here and goes out as an empty array.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::ExecuteBatch(const TArray<FString>& MeshAssetIds) const
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetArrayField(TEXT("asset_ids"), StringValues(MeshAssetIds));
	return CreateOnce(TEXT("/batch/pbr/mesh"), Body, TEXT("batch_id"), TEXT("Batch response missing batch_id."));
}

// Sends only choices that differ from the plain case. Non-tiled without displacement yields just
// the asset id, while make-tileable with displacement adds an options object with both settings.
TSharedRef<FJsonObject> FTeskuTextureApi::ImageExecutionBody(const FString& ImageAssetId, const FString& TilingMode, bool bDisplacement)
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("asset_id"), ImageAssetId);
	TSharedRef<FJsonObject> RunOptions = MakeShared<FJsonObject>();
	// An unknown tiling word is left out just like the non-tiled one, so both lead to the same
	// request.
	if (IsTilingMode(TilingMode) && TilingMode != TilingNonTiled()) { RunOptions->SetStringField(TEXT("tiling_mode"), TilingMode); }
	if (bDisplacement) { RunOptions->SetBoolField(TEXT("displacement"), true); }
	if (RunOptions->Values.Num() > 0) { Body->SetObjectField(TEXT("options"), RunOptions); }
	return Body;
}

// Maps each material map's key to its download URL. Entries without a URL are skipped, so a partly
// finished answer yields fewer maps, and an answer without the assets object yields none.
TMap<FString, FString> FTeskuTextureApi::ParseMaps(const TSharedPtr<FJsonObject>& Object)
{
	TMap<FString, FString> Maps;
	const TSharedPtr<FJsonObject> Assets = ObjectField(Object, TEXT("pbr_material_assets"));
	if (!Assets.IsValid()) { return Maps; }
	for (const auto& Entry : Assets->Values)
	{
		const FString Url = PlainText(AsObjectOrNull(Entry.Value), TEXT("download_url"));
		if (!Url.IsEmpty()) { Maps.Add(Entry.Key, Url); }
	}
	return Maps;
}

// Finds the mesh node to use, either named directly by NodeId or traced back from a PBR result.
// For asset "A7" held by PBR node "p1", a link from mesh node "m1" to "p1" leads to "m1" and the
// mesh asset it holds. Null means that no usable mesh was found.
TSharedPtr<FJsonObject> FTeskuTextureApi::MeshSource(const TSharedPtr<FJsonObject>& GraphObject, const FString& NodeId, const FString& PbrAssetId)
{
	// Indexing the nodes by id first lets each link look up its source directly, wherever the
	// nodes stand in the array.
	TMap<FString, TSharedPtr<FJsonObject>> Index;
	if (const TArray<TSharedPtr<FJsonValue>>* Nodes = ArrayField(GraphObject, TEXT("nodes")))
	{
		for (const TSharedPtr<FJsonValue>& Element : *Nodes)
		{
			const TSharedPtr<FJsonObject> Node = AsObjectOrNull(Element);
			if (Node.IsValid()) { Index.Add(PlainText(Node, TEXT("id")), Node); }
		}
	}

	FString SourceId = NodeId;
	// A given NodeId wins, and the PBR asset is then ignored. The search through the links runs
	// only when there is no node id.
	if (NodeId.IsEmpty() && !PbrAssetId.IsEmpty())
	{
		// A set, because more than one PBR node may carry the same asset; a link into any of them
		// will do.
		TSet<FString> PbrNodes;
		for (const auto& Entry : Index)
		{
			if (PlainText(Entry.Value, TEXT("type")) == NodeGeneratePbr() &&
				PlainText(ObjectField(Entry.Value, TEXT("properties")), TextureAssetProperty()) == PbrAssetId)
			{
				PbrNodes.Add(Entry.Key);
			}
		}
		if (const TArray<TSharedPtr<FJsonValue>>* Links = ArrayField(GraphObject, TEXT("links")))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Links)
			{
				const TSharedPtr<FJsonObject> Link = AsObjectOrNull(Element);
				if (!Link.IsValid()) { continue; }
				FString Target = PlainText(Link, TEXT("target"));
				FString Source = PlainText(Link, TEXT("source"));
				// Links come in two spellings. An empty "target" switches both ends to the "_id"
				// keys together, so the ends are never read from different spellings.
				if (Target.IsEmpty())
				{
					Target = PlainText(Link, TEXT("target_id"));
					Source = PlainText(Link, TEXT("source_id"));
				}
				const FString Socket = PlainText(Link, TEXT("target_socket_id"));
				const TSharedPtr<FJsonObject>* SourceNode = Index.Find(Source);
				// A named socket must be the mesh socket, which keeps links into other inputs from
				// being taken as the mesh; a link that names no socket is accepted. The source
				// must also be a known node of a mesh type.
				if (PbrNodes.Contains(Target) && (Socket.IsEmpty() || Socket == SocketMesh()) && SourceNode &&
					IsMeshNodeType(PlainText(*SourceNode, TEXT("type"))))
				{
					SourceId = Source;
					// The first fitting link in the array decides, even if others would fit as
					// well.
					break;
				}
			}
		}
	}

	const TSharedPtr<FJsonObject>* Found = Index.Find(SourceId);
	if (!Found) { return nullptr; }
	const FString Type = PlainText(*Found, TEXT("type"));
	// Still needed after the link search, because a NodeId given by the caller has not had its
	// type checked.
	if (!IsMeshNodeType(Type)) { return nullptr; }
	const FString MeshAssetId = PlainText(ObjectField(*Found, TEXT("properties")), TextureAssetProperty());
	// A mesh node that holds no asset yet has nothing to texture, so it counts as not found.
	if (MeshAssetId.IsEmpty()) { return nullptr; }

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("node_id"), SourceId);
	Result->SetStringField(TEXT("node_type"), Type);
	Result->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
	return Result;
}
