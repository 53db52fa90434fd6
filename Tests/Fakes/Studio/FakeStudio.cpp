/*
 * Simulates a node-graph studio over HTTP: projects, graphs, generation runs, batches, assets and
 * uploads, all held in memory. Graphs are stored as JSON text, so a change parses the text, edits
 * the objects and writes the text back. Tests queue scripts, a started run or registered upload
 * takes the oldest one, and each poll moves it one status on; a run that succeeds writes its
 * results into the graph, where later graph reads find them. A single non-recursive mutex guards
 * this state, so a method that locks must not be called with the lock held.
 */
#include "FakeStudio.h"

#include "Dom/JsonObject.h"
#include "FakeJson.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	// Gives an empty object for text that is not a JSON object, so handlers can read a bad body's
	// fields without a null test.
	TSharedPtr<FJsonObject> Parse(const std::string& Text)
	{
		const TSharedPtr<FJsonObject> Object = FakeJsonObject(Text);
		return Object.IsValid() ? Object : MakeShared<FJsonObject>();
	}

	// A missing key reads as an empty string, the same as a key set to "".
	std::string Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Text;
		if (Object.IsValid()) { Object->TryGetStringField(Key, Text); }
		return Text.ToUtf8();
	}

	// Decodes the path value, so handlers compare plain ids with the ones stored.
	std::string Param(const FFakeRequest& Request, const std::string& Name)
	{
		const auto Found = Request.Params.find(Name);
		return Found == Request.Params.end() ? std::string() : FakeText::UrlDecode(Found->second);
	}

	std::string GraphKey(const std::string& Project, const std::string& Graph)
	{
		// The line break keeps pairs apart: "a" with "bc" and "ab" with "c" would both be "abc"
		// without it.
		return Project + "\n" + Graph;
	}

	// Both arrays must be present, because AddNode and AddLink fetch them without testing that
	// they exist.
	const std::string EmptyGraph = "{\"nodes\":[],\"links\":[]}";

	/** The node object of a parsed graph, or null. */
	TSharedPtr<FJsonObject> FindNode(const TSharedPtr<FJsonObject>& Graph, const std::string& NodeId)
	{
		// The node returned is shared with the parsed graph, so an edit to it shows once that
		// graph is written back as text; until then the stored graph is unchanged.
		const TArray<TSharedPtr<FJsonValue>>* Nodes = nullptr;
		if (!Graph->TryGetArrayField(TEXT("nodes"), Nodes)) { return nullptr; }
		for (const TSharedPtr<FJsonValue>& Value : *Nodes)
		{
			const TSharedPtr<FJsonObject>* Node = nullptr;
			if (Value->TryGetObject(Node) && Str(*Node, TEXT("id")) == NodeId) { return *Node; }
		}
		return nullptr;
	}

	FFakeResponse NotFound(const std::string& What)
	{
		return FFakeResponse::Error(404, "NOT_FOUND", What + " not found");
	}

	/** Which node property a finished run of a kind writes. */
	const TCHAR* OutputProperty(const std::string& Kind)
	{
		// For example "image-edit" writes image_asset_id, while "pbr-mesh" writes
		// texture_asset_id.
		return (Kind == "image-generation" || Kind == "image-edit") ? TEXT("image_asset_id") : TEXT("texture_asset_id");
	}

	bool IsSuccess(const std::string& Status)
	{
		// A partial success counts in full: it writes the node's output and counts as succeeded in
		// a batch. Letter case is ignored, so scripts may use either.
		return FakeText::EqualsIgnoreCase(Status, "SUCCEEDED") || FakeText::EqualsIgnoreCase(Status, "PARTIAL_SUCCEEDED");
	}

	bool IsTerminal(const std::string& Status)
	{
		// Statuses outside these four, misspelt ones included, count as still running, which keeps
		// a batch at PROCESSING.
		return IsSuccess(Status) || FakeText::EqualsIgnoreCase(Status, "FAILED") || FakeText::EqualsIgnoreCase(Status, "CANCELED");
	}
}

FFakeStudio::FFakeStudio(FFakeService& InService)
	: Service(InService)
{
	Install();
}

// The handlers capture this object, so it must outlive the last request the service answers.
void FFakeStudio::Install()
{
	Service.Route("GET", Api("/mcp/projects"), [this](const FFakeRequest& R) { return ListProjects(R); });
	Service.Route("POST", Api("/mcp/projects"), [this](const FFakeRequest& R) { return CreateProject(R); });
	Service.Route("GET", Api("/mcp/projects/:project"), [this](const FFakeRequest& R) { return GetProject(R); });
	Service.Route("GET", Api("/mcp/projects/:project/graphs/:graph"), [this](const FFakeRequest& R) { return GetGraph(R); });
	// CreateNode runs as an argument, before Deliver is entered. The node therefore exists even
	// when its answer is replaced, and CreateNode has let go of the mutex by the time Deliver
	// takes it.
	Service.Route("POST", Api("/mcp/projects/:project/graphs/:graph/nodes"), [this](const FFakeRequest& R) { return Deliver(R, CreateNode(R)); });
	Service.Route("POST", Api("/mcp/projects/:project/graphs/:graph/links"), [this](const FFakeRequest& R) { return Deliver(R, CreateLink(R)); });
	Service.Route("PUT", Api("/mcp/projects/:project/graphs/:graph/nodes/:node/:action"), [this](const FFakeRequest& R) { return SetNodeProperty(R); });
	Service.Route("GET", Api("/mcp/capabilities"), FFakeResponse::Json(200, "{\"models\":[{\"id\":\"hunyuan_3d_3_1\"}]}"));

	Service.Route("POST", Api("/mcp/executions/:kind"), [this](const FFakeRequest& R) { return Deliver(R, StartRun(R, Param(R, "kind"))); });
	Service.Route("GET", Api("/mcp/executions/:id"), [this](const FFakeRequest& R) { return PollRun(R, false); });
	// The prefix turns "mesh" into "pbr-mesh", the kind StartBatch gives its runs. This start does
	// not pass through Deliver, so LoseNextAnswer cannot replace its answer.
	Service.Route("POST", Api("/pbr/execute/:kind"), [this](const FFakeRequest& R) { return StartRun(R, "pbr-" + Param(R, "kind")); });
	// Reads the same table of runs as the poll above; the flag only changes the id's key and adds
	// the material maps.
	Service.Route("GET", Api("/pbr/executions/:id"), [this](const FFakeRequest& R) { return PollRun(R, true); });
	Service.Route("POST", Api("/batch/pbr/mesh"), [this](const FFakeRequest& R) { return StartBatch(R); });
	Service.Route("GET", Api("/batch/:id"), [this](const FFakeRequest& R) { return PollBatch(R); });
	Service.Route("GET", Api("/assets/:id"), [this](const FFakeRequest& R) { return GetAsset(R); });

	Service.Route("POST", Api("/uploads"), [this](const FFakeRequest& R) { return RegisterUpload(R, "/uploads"); });
	Service.Route("POST", Api("/mcp/v2/uploads"), [this](const FFakeRequest& R) { return RegisterUpload(R, "/mcp/v2/uploads"); });
	// Both upload polls share one table, so an upload registered on either route can be polled on
	// either.
	Service.Route("GET", Api("/uploads/:id"), [this](const FFakeRequest& R) { return PollUpload(R); });
	Service.Route("GET", Api("/mcp/v2/uploads/:id"), [this](const FFakeRequest& R) { return PollUpload(R); });
	// Registered without Api(), to match the storage address that RegisterUpload builds from
	// Service.Url.
	Service.Route("PUT", "/storage/:id", [this](const FFakeRequest& R) { return StoreUpload(R); });
}

std::string FFakeStudio::AddProject(const std::string& Name, double UpdatedAt, const std::string& ActiveGraph, const std::string& Id)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// The counter is shared with nodes, links, runs, batches and uploads, so numbers within one
	// kind may have gaps.
	const std::string ProjectId = Id.empty() ? "proj-" + std::to_string(NextId++) : Id;
	TSharedPtr<FJsonObject> Project = MakeShared<FJsonObject>();
	Project->SetStringField(TEXT("id"), FString(ProjectId));
	Project->SetStringField(TEXT("name"), FString(Name));
	Project->SetStringField(TEXT("active_graph_id"), FString(ActiveGraph));
	Project->SetNumberField(TEXT("updated_at"), UpdatedAt);
	// Adding a known id again replaces the project's data but keeps its place in the listing, with
	// no second entry.
	if (Projects.find(ProjectId) == Projects.end()) { ProjectOrder.push_back(ProjectId); }
	Projects[ProjectId] = FakeJsonText(Project);
	// emplace leaves a graph that is already there alone, so adding the project again does not
	// wipe its nodes.
	Graphs.emplace(GraphKey(ProjectId, ActiveGraph), EmptyGraph);
	return ProjectId;
}

std::string FFakeStudio::AddNode(const std::string& Project, const std::string& Graph, const std::string& Type, const std::string& PropertiesJson,
	const std::string& Id)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Finds the graph or creates it empty, whether or not its project was added. Text refers to
	// the stored entry, so assigning to it below saves the change.
	std::string& Text = Graphs.emplace(GraphKey(Project, Graph), EmptyGraph).first->second;
	const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
	const std::string NodeId = Id.empty() ? "node-" + std::to_string(NextId++) : Id;
	TSharedPtr<FJsonObject> Node = MakeShared<FJsonObject>();
	Node->SetStringField(TEXT("id"), FString(NodeId));
	Node->SetStringField(TEXT("type"), FString(Type));
	// Text that does not parse gives an empty object here, so "properties" is always present for
	// the code that later fetches it.
	Node->SetObjectField(TEXT("properties"), Parse(PropertiesJson));
	TArray<TSharedPtr<FJsonValue>> Nodes = GraphObject->GetArrayField(TEXT("nodes"));
	Nodes.Add(MakeShared<FJsonValueObject>(Node));
	GraphObject->SetArrayField(TEXT("nodes"), Nodes);
	Text = FakeJsonText(GraphObject);
	return NodeId;
}

std::string FFakeStudio::AddNodeAt(const std::string& Project, const std::string& Graph, const std::string& Type, double X, double Y,
	const std::string& PropertiesJson)
{
	// Called before the guard because AddNode locks the mutex itself. The lock is free for a
	// moment in between, so a graph read may show the node without its position.
	const std::string Id = AddNode(Project, Graph, Type, PropertiesJson);
	std::lock_guard<std::mutex> Guard(Mutex);
	std::string& Text = Graphs[GraphKey(Project, Graph)];
	const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
	TSharedPtr<FJsonObject> Position = MakeShared<FJsonObject>();
	Position->SetNumberField(TEXT("x"), X);
	Position->SetNumberField(TEXT("y"), Y);
	// Used without a null test: the node was just added, and no method here removes nodes.
	FindNode(GraphObject, Id)->SetObjectField(TEXT("position"), Position);
	Text = FakeJsonText(GraphObject);
	return Id;
}

void FFakeStudio::LoseNextAnswer(const std::string& Verb, const std::string& Pattern, FFakeResponse Answer)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// Stored with the Api() prefix, because Deliver compares it with the request's whole path.
	LostAnswers.push_back({Verb, Api(Pattern), std::move(Answer)});
}

// Swaps a finished answer for a scripted one, so the client sees a failure although the work was
// done. The oldest entry that matches verb and path is used, and only once; entries that do not
// match stay for later requests.
FFakeResponse FFakeStudio::Deliver(const FFakeRequest& Request, FFakeResponse Real)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (auto It = LostAnswers.begin(); It != LostAnswers.end(); ++It)
	{
		if (FakeText::EqualsIgnoreCase(It->Verb, Request.Verb) && FFakeService::MatchPattern(It->Pattern, Request.Path, nullptr))
		{
			// Moved out before the erase, which destroys the entry it came from.
			FFakeResponse Lost = std::move(It->Answer);
			LostAnswers.erase(It);
			return Lost;
		}
	}
	return Real;
}

void FFakeStudio::FillGraph(const std::string& Project, const std::string& Graph, int Count, const std::string& Type)
{
	// The lock is taken anew for each node, so a graph read in the meantime may see a part of
	// them.
	for (int Index = 0; Index < Count; ++Index) { AddNode(Project, Graph, Type); }
}

void FFakeStudio::AddLink(const std::string& Project, const std::string& Graph, const std::string& LinkJson)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	std::string& Text = Graphs.emplace(GraphKey(Project, Graph), EmptyGraph).first->second;
	const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
	TArray<TSharedPtr<FJsonValue>> Links = GraphObject->GetArrayField(TEXT("links"));
	// The link is stored as given: its ends are not checked against the graph's nodes, and text
	// that does not parse becomes an empty link.
	Links.Add(MakeShared<FJsonValueObject>(Parse(LinkJson)));
	GraphObject->SetArrayField(TEXT("links"), Links);
	Text = FakeJsonText(GraphObject);
}

std::string FFakeStudio::NodeJson(const std::string& Project, const std::string& Graph, const std::string& Node) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Graphs.find(GraphKey(Project, Graph));
	// A read must not create the graph, hence find and not emplace. An unknown graph and an
	// unknown node both give an empty string.
	if (Found == Graphs.end()) { return std::string(); }
	const TSharedPtr<FJsonObject> NodeObject = FindNode(Parse(Found->second), Node);
	return NodeObject.IsValid() ? FakeJsonText(NodeObject) : std::string();
}

void FFakeStudio::SetNodeProperty(const std::string& Project, const std::string& Graph, const std::string& Node, const std::string& Key,
	const std::string& Value)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	std::string& Text = Graphs.emplace(GraphKey(Project, Graph), EmptyGraph).first->second;
	const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
	// With an unknown node the value is dropped without a sign, though the graph itself has been
	// created by then.
	if (const TSharedPtr<FJsonObject> Found = FindNode(GraphObject, Node))
	{
		Found->GetObjectField(TEXT("properties"))->SetStringField(FString(Key), FString(Value));
		Text = FakeJsonText(GraphObject);
	}
}

std::string FFakeStudio::NodeProperty(const std::string& Project, const std::string& Graph, const std::string& Node, const std::string& Key) const
{
	// NodeJson takes the lock and lets it go, so this method must not hold it; the rest works on a
	// copy of the node.
	const std::string Text = NodeJson(Project, Graph, Node);
	if (Text.empty()) { return std::string(); }
	const TSharedPtr<FJsonObject> Properties = Parse(Text)->GetObjectField(TEXT("properties"));
	FString Value;
	// AsString also turns numbers and booleans into text, so a test can compare them as strings.
	if (Properties.IsValid() && Properties->HasField(FString(Key))) { Value = Properties->GetField<EJson::None>(FString(Key))->AsString(); }
	return Value.ToUtf8();
}

size_t FFakeStudio::ProjectCount() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return ProjectOrder.size();
}

void FFakeStudio::ScriptNextRun(FRunScript Script)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// StartRun and StartBatch take scripts from the front, one for each run. Runs started with the
	// queue empty use a default FRunScript.
	RunScripts.push_back(std::move(Script));
}

int FFakeStudio::RunPolls(const std::string& ExecutionId) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Runs.find(ExecutionId);
	return Found == Runs.end() ? 0 : Found->second.Polls;
}

void FFakeStudio::SetAsset(const std::string& AssetId, const std::string& Json)
{
	// A sequence of one repeats its only answer at every read.
	SetAssetSequence(AssetId, {Json});
}

void FFakeStudio::SetAssetSequence(const std::string& AssetId, std::vector<std::string> Jsons)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	Assets[AssetId] = std::move(Jsons);
	// Starts the new sequence at its first answer even when the asset was read before; AssetReads
	// counts from 0 again too.
	AssetReadCounts[AssetId] = 0;
}

int FFakeStudio::AssetReads(const std::string& AssetId) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = AssetReadCounts.find(AssetId);
	return Found == AssetReadCounts.end() ? 0 : Found->second;
}

void FFakeStudio::ScriptImageRun(const std::string& ImageAssetId, const std::string& DownloadUrl, std::vector<std::string> Statuses)
{
	FRunScript Script;
	Script.Statuses = std::move(Statuses);
	Script.OutputAssetId = ImageAssetId;
	// Takes the lock itself, as SetAsset does below, so no guard is held here. The script goes to
	// whichever run starts next, of any kind.
	ScriptNextRun(std::move(Script));
	SetAsset(ImageAssetId, "{\"id\":\"" + FakeText::JsonEscape(ImageAssetId) + "\",\"download_url\":\"" + FakeText::JsonEscape(DownloadUrl) + "\"}");
}

void FFakeStudio::ScriptNextUpload(FUploadScript Script)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	UploadScripts.push_back(std::move(Script));
}

std::string FFakeStudio::StoredBytes(const std::string& AssetId) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Uploads.find(AssetId);
	return Found == Uploads.end() ? std::string() : Found->second.Bytes;
}

FFakeResponse FFakeStudio::ListProjects(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	// A missing, negative or non-numeric skip starts at the first project.
	const size_t Skip = (size_t)std::max(0l, std::atol(Request.QueryParam("skip").c_str()));
	const std::string LimitText = Request.QueryParam("limit");
	// Only a missing limit means 100; "limit=0" gives an empty page.
	const size_t Limit = LimitText.empty() ? 100 : (size_t)std::max(0l, std::atol(LimitText.c_str()));
	std::string Body = "{\"projects\":[";
	// With 5 projects, skip 3 and limit 10, this writes indexes 3 and 4, with a comma before the
	// second only. A skip past the end gives an empty list.
	for (size_t Index = Skip; Index < ProjectOrder.size() && Index < Skip + Limit; ++Index)
	{
		if (Index > Skip) { Body += ","; }
		Body += Projects[ProjectOrder[Index]];
	}
	return FFakeResponse::Json(200, Body + "]}");
}

FFakeResponse FFakeStudio::CreateProject(const FFakeRequest& Request)
{
	const std::string Name = Str(Parse(Request.Body), TEXT("name"));
	const std::string Id = AddProject(Name);
	// Locked only now, because AddProject takes the same mutex.
	std::lock_guard<std::mutex> Guard(Mutex);
	return FFakeResponse::Json(201, Projects[Id]);
}

FFakeResponse FFakeStudio::GetProject(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Projects.find(Param(Request, "project"));
	if (Found == Projects.end()) { return FFakeResponse::Error(404, "PROJECT_NOT_FOUND", "Project not found"); }
	return FFakeResponse::Json(200, Found->second);
}

FFakeResponse FFakeStudio::GetGraph(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string Key = GraphKey(Param(Request, "project"), Param(Request, "graph"));
	// Values due at this read are written before the answer is taken. With ReadsLeft 1 the value
	// shows in the first read; with 2 the first read lowers it to 1 and the second shows it. Reads
	// of other graphs do not count, since the key is compared before the decrement.
	for (auto It = ShownFromRead.begin(); It != ShownFromRead.end();)
	{
		if (GraphKey(It->Project, It->Graph) != Key || --It->ReadsLeft > 0) { ++It; continue; }
		std::string& Text = Graphs.emplace(Key, EmptyGraph).first->second;
		const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
		if (const TSharedPtr<FJsonObject> Node = FindNode(GraphObject, It->Node))
		{
			Node->GetObjectField(TEXT("properties"))->SetStringField(FString(It->Key), FString(It->Value));
			Text = FakeJsonText(GraphObject);
		}
		// erase gives the entry after the removed one, so the loop steps forward itself only past
		// entries it keeps.
		It = ShownFromRead.erase(It);
	}
	const auto Found = Graphs.find(Key);
	if (Found == Graphs.end()) { return NotFound("Graph"); }
	// A copy, because the loop below may rewrite the stored text and this read must not show that
	// yet.
	const std::string Answer = Found->second;
	// Outputs due after this read show from the next one on.
	for (auto It = PendingOutputs.begin(); It != PendingOutputs.end();)
	{
		// With ReadsLeft 1, the first read after the run's success still shows the node without
		// its output and the second read has it.
		if (--It->ReadsLeft > 0) { ++It; continue; }
		std::string& Text = Graphs.emplace(GraphKey(It->Project, It->Graph), EmptyGraph).first->second;
		const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
		if (const TSharedPtr<FJsonObject> Node = FindNode(GraphObject, It->Node))
		{
			Node->GetObjectField(TEXT("properties"))->SetStringField(FString(It->Key), FString(It->Value));
			Text = FakeJsonText(GraphObject);
		}
		It = PendingOutputs.erase(It);
	}
	return FFakeResponse::Json(200, Answer);
}

FFakeResponse FFakeStudio::CreateNode(const FFakeRequest& Request)
{
	const TSharedPtr<FJsonObject> Body = Parse(Request.Body);
	const std::string Project = Param(Request, "project");
	const std::string Graph = Param(Request, "graph");
	// Only the type and the position are taken from the body. The project and graph are not
	// checked; an unknown graph is created.
	const std::string Id = AddNode(Project, Graph, Str(Body, TEXT("type")));
	const TSharedPtr<FJsonObject>* Position = nullptr;
	// The position is optional; without it the node has no "position" field.
	if (Body->TryGetObjectField(TEXT("position"), Position))
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		std::string& Text = Graphs[GraphKey(Project, Graph)];
		const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
		FindNode(GraphObject, Id)->SetObjectField(TEXT("position"), *Position);
		Text = FakeJsonText(GraphObject);
	}
	return FFakeResponse::Json(201, "{\"id\":\"" + Id + "\"}");
}

FFakeResponse FFakeStudio::CreateLink(const FFakeRequest& Request)
{
	// The guard covers only the counter, because AddLink locks the mutex again below.
	std::string Id;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		Id = "link-" + std::to_string(NextId++);
	}
	const TSharedPtr<FJsonObject> Link = Parse(Request.Body);
	// Replaces any id the client sent, so the stored link and the answer agree.
	Link->SetStringField(TEXT("id"), FString(Id));
	AddLink(Param(Request, "project"), Param(Request, "graph"), FakeJsonText(Link));
	return FFakeResponse::Json(201, "{\"id\":\"" + Id + "\"}");
}

FFakeResponse FFakeStudio::SetNodeProperty(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Graphs.find(GraphKey(Param(Request, "project"), Param(Request, "graph")));
	// Unlike the test helper of the same name, the route creates nothing and answers 404 for an
	// unknown graph or node.
	if (Found == Graphs.end()) { return NotFound("Graph"); }
	const TSharedPtr<FJsonObject> GraphObject = Parse(Found->second);
	const TSharedPtr<FJsonObject> Node = FindNode(GraphObject, Param(Request, "node"));
	if (!Node.IsValid()) { return NotFound("Node"); }
	const TSharedPtr<FJsonObject> Properties = Node->GetObjectField(TEXT("properties"));
	const TSharedPtr<FJsonObject> Body = Parse(Request.Body);
	const std::string Action = Param(Request, "action");
	// The action decides how the body is stored: "generation-3d-options" replaces the whole
	// options object, "generation-mode" copies the body's "mode", and any other action merges the
	// body's fields into the properties, so {"prompt":"x"} sets the prompt and keeps the rest.
	if (Action == "generation-3d-options") { Properties->SetObjectField(TEXT("generation_3d_options"), Body); }
	else if (Action == "generation-mode") { Properties->SetStringField(TEXT("generation_mode"), FString(Str(Body, TEXT("mode")))); }
	else { for (const auto& Pair : Body->Values) { Properties->SetField(Pair.Key, Pair.Value); } }
	Found->second = FakeJsonText(GraphObject);
	return FFakeResponse::Json(200, "{}");
}

FFakeResponse FFakeStudio::StartRun(const FFakeRequest& Request, const std::string& Kind)
{
	const TSharedPtr<FJsonObject> Body = Parse(Request.Body);
	std::lock_guard<std::mutex> Guard(Mutex);
	FRun Run;
	// Without a script the run keeps its default one; starting never fails for want of a script.
	if (!RunScripts.empty())
	{
		Run.Script = std::move(RunScripts.front());
		RunScripts.erase(RunScripts.begin());
	}
	Run.Kind = Kind;
	Run.Project = Str(Body, TEXT("project_id"));
	Run.Graph = Str(Body, TEXT("graph_id"));
	Run.Node = Str(Body, TEXT("node_id"));
	const std::string Id = "exec-" + std::to_string(NextId++);
	// Must come before the move into Runs, which takes the strings out of Run. A run started
	// without a node has nowhere to show its id.
	if (Run.Script.ShowOnNodeFromGraphRead > 0 && !Run.Node.empty())
	{
		ShownFromRead.push_back({Run.Project, Run.Graph, Run.Node, "execution_id", Id, Run.Script.ShowOnNodeFromGraphRead});
	}
	Runs[Id] = std::move(Run);
	return FFakeResponse::Json(201, "{\"execution_id\":\"" + Id + "\"}");
}

// Moves a run one status on and applies what its success brings. The caller must hold the mutex.
// The result may refer into the run's own script, so it is valid only while that run is unchanged.
const std::string& FFakeStudio::StepRun(FRun& Run)
{
	static const std::string Unknown = "QUEUED";
	++Run.Polls;
	// A run without statuses stays QUEUED however often it is polled.
	if (Run.Script.Statuses.empty()) { return Unknown; }
	// With statuses QUEUED and SUCCEEDED, the first poll answers QUEUED and moves Step to 1; the
	// second and later polls answer SUCCEEDED, as Step stops at the last index.
	const std::string& Status = Run.Script.Statuses[std::min(Run.Step, Run.Script.Statuses.size() - 1)];
	if (Run.Step + 1 < Run.Script.Statuses.size()) { ++Run.Step; }
	// The flag makes this happen once. The last status repeats on later polls, which would
	// otherwise undo changes made to the node since.
	if (IsSuccess(Status) && !Run.bPropertiesWritten && !Run.Node.empty())
	{
		Run.bPropertiesWritten = true;
		std::string& Text = Graphs.emplace(GraphKey(Run.Project, Run.Graph), EmptyGraph).first->second;
		const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
		const TSharedPtr<FJsonObject> Extra = Parse(Run.Script.NodePropertiesJson);
		const TSharedPtr<FJsonObject> Node = FindNode(GraphObject, Run.Node);
		if (Node && Extra && !Extra->Values.IsEmpty())
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Extra->Values) { Node->GetObjectField(TEXT("properties"))->SetField(Field.Key, Field.Value); }
			Text = FakeJsonText(GraphObject);
		}
	}
	// Separate from the properties above because the output id may be delayed: a graph read can
	// already show those properties while the output is still pending.
	if (IsSuccess(Status) && !Run.bOutputWritten && !Run.Node.empty() && !Run.Script.OutputAssetId.empty())
	{
		Run.bOutputWritten = true;
		PendingOutputs.push_back({Run.Project, Run.Graph, Run.Node, FString(OutputProperty(Run.Kind)).ToUtf8(), Run.Script.OutputAssetId,
			Run.Script.OutputAfterGraphReads});
		// The entry just added is the last one, so taking it off again leaves older outputs
		// waiting for their reads.
		if (Run.Script.OutputAfterGraphReads <= 0)
		{
			// Shown at once: apply it now instead of at the next read.
			FPendingOutput Due = PendingOutputs.back();
			PendingOutputs.pop_back();
			std::string& Text = Graphs.emplace(GraphKey(Due.Project, Due.Graph), EmptyGraph).first->second;
			const TSharedPtr<FJsonObject> GraphObject = Parse(Text);
			if (const TSharedPtr<FJsonObject> Node = FindNode(GraphObject, Due.Node))
			{
				Node->GetObjectField(TEXT("properties"))->SetStringField(FString(Due.Key), FString(Due.Value));
				Text = FakeJsonText(GraphObject);
			}
		}
	}
	return Status;
}

// Gives members without the outer braces, so PollRun and PollBatch can put their own ids in front.
std::string FFakeStudio::RunBody(const FRun& Run, const std::string& Status, bool bMaps) const
{
	std::string Body = "\"status\":\"" + FakeText::JsonEscape(Status) + "\"";
	// Only a failed or canceled run carries an error, and only when its script sets a code or a
	// message.
	if (IsTerminal(Status) && !IsSuccess(Status) && (!Run.Script.ErrorCode.empty() || !Run.Script.ErrorMessage.empty()))
	{
		Body += ",\"error\":{\"code\":\"" + FakeText::JsonEscape(Run.Script.ErrorCode) + "\",\"message\":\"" + FakeText::JsonEscape(Run.Script.ErrorMessage) + "\"}";
	}
	// MapsJson goes in as it is, so a script must hold a complete JSON value there.
	if (bMaps && IsSuccess(Status)) { Body += ",\"pbr_material_assets\":" + Run.Script.MapsJson; }
	return Body;
}

FFakeResponse FFakeStudio::PollRun(const FFakeRequest& Request, bool bPbr)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string Id = Param(Request, "id");
	const auto Found = Runs.find(Id);
	if (Found == Runs.end()) { return NotFound("Execution"); }
	// Polling is what makes a run progress, so clients polling the same run share one sequence of
	// statuses.
	const std::string Status = StepRun(Found->second);
	const std::string IdKey = bPbr ? "execution_id" : "id";
	return FFakeResponse::Json(200, "{\"" + IdKey + "\":\"" + Id + "\"," + RunBody(Found->second, Status, bPbr) + "}");
}

FFakeResponse FFakeStudio::StartBatch(const FFakeRequest& Request)
{
	const TSharedPtr<FJsonObject> Body = Parse(Request.Body);
	TArray<FString> AssetIds;
	// A body without "asset_ids" leaves the array empty and still makes a batch, one with no
	// items.
	Body->TryGetStringArrayField(TEXT("asset_ids"), AssetIds);
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string BatchId = "batch-" + std::to_string(NextId++);
	std::vector<std::string>& Items = Batches[BatchId];
	for (const FString& AssetId : AssetIds)
	{
		FRun Run;
		// Scripts go to the assets in request order: with two assets and one script, the first
		// asset gets it and the second runs on defaults.
		if (!RunScripts.empty())
		{
			Run.Script = std::move(RunScripts.front());
			RunScripts.erase(RunScripts.begin());
		}
		Run.Kind = "pbr-mesh";
		// Project, graph and node stay empty, so StepRun writes nothing into a graph for these
		// runs. PollBatch relies on this one asset id being there.
		Run.AssetIds.push_back(AssetId.ToUtf8());
		const std::string Id = "exec-" + std::to_string(NextId++);
		Runs[Id] = std::move(Run);
		Items.push_back(Id);
	}
	return FFakeResponse::Json(201, "{\"batch_id\":\"" + BatchId + "\"}");
}

FFakeResponse FFakeStudio::PollBatch(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string BatchId = Param(Request, "id");
	const auto Found = Batches.find(BatchId);
	if (Found == Batches.end()) { return NotFound("Batch"); }
	std::string Items;
	int Ended = 0;
	int Succeeded = 0;
	for (const std::string& Id : Found->second)
	{
		FRun& Run = Runs[Id];
		// One batch poll moves each of its runs a step. Polling such a run by its own id moves it
		// as well, so both count towards its script.
		const std::string Status = StepRun(Run);
		Ended += IsTerminal(Status) ? 1 : 0;
		Succeeded += IsSuccess(Status) ? 1 : 0;
		if (!Items.empty()) { Items += ","; }
		Items += "{\"execution_id\":\"" + Id + "\",\"asset_id\":\"" + FakeText::JsonEscape(Run.AssetIds.at(0)) + "\"," + RunBody(Run, Status, true) + "}";
	}
	const int Count = (int)Found->second.size();
	// With 3 runs, 2 ended gives PROCESSING; all ended with 2 successes gives PARTIALLY_COMPLETED,
	// and with none FAILED. An empty batch is COMPLETED, since 0 of 0 succeeded.
	const std::string Status = Ended < Count ? "PROCESSING" : Succeeded == Count ? "COMPLETED" : Succeeded > 0 ? "PARTIALLY_COMPLETED" : "FAILED";
	return FFakeResponse::Json(200, "{\"batch_id\":\"" + BatchId + "\",\"status\":\"" + Status + "\",\"items\":[" + Items + "]}");
}

FFakeResponse FFakeStudio::GetAsset(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string Id = Param(Request, "id");
	const auto Found = Assets.find(Id);
	if (Found == Assets.end() || Found->second.empty()) { return NotFound("Asset"); }
	int& Reads = AssetReadCounts[Id];
	// With two answers, the first read gets the first and every later read the second.
	const std::string& Answer = Found->second[std::min((size_t)Reads, Found->second.size() - 1)];
	++Reads;
	// Compared after the read is counted, so a sequence that begins with MissingAsset acts as an
	// asset that is not there at first and appears on a later read.
	if (Answer == MissingAsset) { return NotFound("Asset"); }
	return FFakeResponse::Json(200, Answer);
}

FFakeResponse FFakeStudio::RegisterUpload(const FFakeRequest& Request, const std::string& Route)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	FUpload Upload;
	if (!UploadScripts.empty())
	{
		Upload.Script = std::move(UploadScripts.front());
		UploadScripts.erase(UploadScripts.begin());
	}
	const std::string AssetId = "upl-" + std::to_string(NextId++);
	// A script may send the client elsewhere; otherwise the bytes come back to this service's
	// storage route under the new id.
	const std::string Url = Upload.Script.UploadUrl.empty() ? Service.Url("/storage/" + AssetId + "?X-Signature=presigned-secret") : Upload.Script.UploadUrl;
	// Copied before Upload is moved into the table, as the answer still needs it.
	const std::string Headers = Upload.Script.HeadersJson;
	Uploads[AssetId] = std::move(Upload);
	return FFakeResponse::Json(201, "{\"asset_id\":\"" + AssetId + "\",\"upload_url\":\"" + FakeText::JsonEscape(Url) + "\",\"headers\":" + Headers + "}");
}

FFakeResponse FFakeStudio::StoreUpload(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const auto Found = Uploads.find(Param(Request, "id"));
	// Storage answers are XML or empty, unlike the JSON errors of the other routes, so clients
	// meet both forms.
	if (Found == Uploads.end()) { return FFakeResponse::Text(403, "<Error>unknown upload</Error>", "application/xml"); }
	Found->second.Bytes = Request.Body;
	// Lets PollUpload start on the scripted statuses. A second PUT replaces the bytes but does not
	// restart them.
	Found->second.bReceived = true;
	return FFakeResponse::Text(200, "", "application/xml");
}

FFakeResponse FFakeStudio::PollUpload(const FFakeRequest& Request)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const std::string AssetId = Param(Request, "id");
	const auto Found = Uploads.find(AssetId);
	if (Found == Uploads.end()) { return NotFound("Upload"); }
	FUpload& Upload = Found->second;
	std::string Status = "pending";
	// Before the bytes arrive each poll answers "pending" and uses up no scripted status, so the
	// script's first status goes to the first poll after the PUT. The last one then repeats.
	if (Upload.bReceived && !Upload.Script.Statuses.empty())
	{
		Status = Upload.Script.Statuses[std::min(Upload.Step, Upload.Script.Statuses.size() - 1)];
		if (Upload.Step + 1 < Upload.Script.Statuses.size()) { ++Upload.Step; }
	}
	std::string Body = "{\"asset_id\":\"" + AssetId + "\",\"status\":\"" + FakeText::JsonEscape(Status) + "\"";
	// The error text goes in as raw JSON, and only beside a rejected status; other statuses leave
	// it out even when the script has one.
	if (FakeText::EqualsIgnoreCase(Status, "rejected") && !Upload.Script.ErrorJson.empty()) { Body += ",\"error\":" + Upload.Script.ErrorJson; }
	return FFakeResponse::Json(200, Body + "}");
}
