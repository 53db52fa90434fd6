// FFakeStudio: the studio and texture side of the online service over an FFakeService.
//
// It keeps projects with their graphs (nodes and links), runs that step through a scripted list
// of statuses (one step per poll) and write their output into their node when they succeed, PBR
// runs and mesh batches, assets, and signed uploads with a storage that takes the PUT. Tests
// script the next run or upload, then read back the state and the service's request log. Routes
// that a test adds or queues on the service itself go first, so odd answers are one Enqueue away.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "FakeService.h"

class FFakeStudio
{
public:
	/** How the next run started (of any kind) behaves. */
	struct FRunScript
	{
		/** The status of each poll; the last one stays. */
		std::vector<std::string> Statuses = {"SUCCEEDED"};
		/** Sent as {"error":{...}} once the run has failed. */
		std::string ErrorCode;
		std::string ErrorMessage;
		/** Written into the run's node on success (image_asset_id or texture_asset_id); empty: none. */
		std::string OutputAssetId = "out-asset";
		/** Reads of the graph after success before the output shows in the node. */
		int OutputAfterGraphReads = 0;
		/** The run's "pbr_material_assets" once it succeeded (PBR polls and batch items). */
		std::string MapsJson = "{}";
		/** Its node's properties show "execution_id" from this graph read after the start on
		 *  (1: the first read); 0: never. */
		int ShowOnNodeFromGraphRead = 0;
		/** More properties (a JSON object's text) its node gets when the run succeeds, as a finished
		 *  node carries its "thumbnail_url" and quality notes. */
		std::string NodePropertiesJson = "{}";
	};

	/** How the next upload registration behaves. */
	struct FUploadScript
	{
		/** The readiness status of each poll after the bytes arrived; the last one stays. */
		std::vector<std::string> Statuses = {"ready"};
		/** Sent with a rejected status as "error". */
		std::string ErrorJson;
		/** The registration's "headers" object. */
		std::string HeadersJson = "{\"x-amz-acl\":\"private\"}";
		/** Where the bytes go; empty: the fake's own storage at /storage/<asset id>. */
		std::string UploadUrl;
	};

	explicit FFakeStudio(FFakeService& InService);
	FFakeStudio(const FFakeStudio&) = delete;
	FFakeStudio& operator=(const FFakeStudio&) = delete;

	/** A project with an empty main graph; its id ("proj-N", or the given one). */
	std::string AddProject(const std::string& Name, double UpdatedAt = 0.0, const std::string& ActiveGraph = "root", const std::string& Id = std::string());
	/** A node in a project's graph (made when missing); its id ("node-N", or the given one). */
	std::string AddNode(const std::string& Project, const std::string& Graph, const std::string& Type, const std::string& PropertiesJson = "{}",
		const std::string& Id = std::string());
	/** A node placed at a position; its id. */
	std::string AddNodeAt(const std::string& Project, const std::string& Graph, const std::string& Type, double X, double Y,
		const std::string& PropertiesJson = "{}");
	/** The next request of the verb and pattern (relative to the API root) is carried out, but
	 *  its answer is replaced by this one: what a lost answer leaves behind. */
	void LoseNextAnswer(const std::string& Verb, const std::string& Pattern, FFakeResponse Answer);
	/** Count nodes of a type in a project's graph, so it looks full. */
	void FillGraph(const std::string& Project, const std::string& Graph, int Count, const std::string& Type = "image");
	/** A link object (JSON text) appended to the graph's "links". */
	void AddLink(const std::string& Project, const std::string& Graph, const std::string& LinkJson);
	/** Sets a node property (a string), as the service does when a run or an image lands on it. */
	void SetNodeProperty(const std::string& Project, const std::string& Graph, const std::string& Node, const std::string& Key, const std::string& Value);
	/** A node property as text; empty when absent. */
	std::string NodeProperty(const std::string& Project, const std::string& Graph, const std::string& Node, const std::string& Key) const;
	/** The node as JSON text ("id", "type", "properties", and "position" when made by a create);
	 *  empty when the graph has no such node. */
	std::string NodeJson(const std::string& Project, const std::string& Graph, const std::string& Node) const;
	size_t ProjectCount() const;

	void ScriptNextRun(FRunScript Script);
	/** Polls seen for a run. */
	int RunPolls(const std::string& ExecutionId) const;

	/** What GET /assets/<id> answers; unset ids answer 404. */
	void SetAsset(const std::string& AssetId, const std::string& Json);
	/** Each GET /assets/<id> answers the next of these (a status of 0 answers 404); the last stays. */
	void SetAssetSequence(const std::string& AssetId, std::vector<std::string> Jsons);
	/** Reads of an asset so far. */
	int AssetReads(const std::string& AssetId) const;
	/** The next run succeeds with that image on its node, and the asset names its picture's address. */
	void ScriptImageRun(const std::string& ImageAssetId, const std::string& DownloadUrl, std::vector<std::string> Statuses = {"SUCCEEDED"});
	/** The answer an asset gives for "not found" in a sequence. */
	static constexpr const char* MissingAsset = "<404>";

	void ScriptNextUpload(FUploadScript Script);
	/** The bytes the storage took for an upload; empty when none arrived. */
	std::string StoredBytes(const std::string& AssetId) const;

	/** The service's API path plus a path, for request-log look-ups. */
	static std::string Api(const std::string& Path) { return std::string(FFakeService::ApiPath) + Path; }

private:
	struct FRun
	{
		FRunScript Script;
		std::string Kind;
		std::string Project;
		std::string Graph;
		std::string Node;
		std::vector<std::string> AssetIds;
		size_t Step = 0;
		int Polls = 0;
		bool bOutputWritten = false;
		bool bPropertiesWritten = false;
	};
	struct FUpload
	{
		FUploadScript Script;
		std::string Bytes;
		bool bReceived = false;
		size_t Step = 0;
	};
	struct FPendingOutput
	{
		std::string Project;
		std::string Graph;
		std::string Node;
		std::string Key;
		std::string Value;
		int ReadsLeft = 0;
	};

	struct FLostAnswer
	{
		std::string Verb;
		std::string Pattern;
		FFakeResponse Answer;
	};

	void Install();
	/** The lost answer due for this request instead of the real one, if any. */
	FFakeResponse Deliver(const FFakeRequest& Request, FFakeResponse Real);
	FFakeResponse ListProjects(const FFakeRequest& Request);
	FFakeResponse CreateProject(const FFakeRequest& Request);
	FFakeResponse GetProject(const FFakeRequest& Request);
	FFakeResponse GetGraph(const FFakeRequest& Request);
	FFakeResponse CreateNode(const FFakeRequest& Request);
	FFakeResponse CreateLink(const FFakeRequest& Request);
	FFakeResponse SetNodeProperty(const FFakeRequest& Request);
	FFakeResponse StartRun(const FFakeRequest& Request, const std::string& Kind);
	FFakeResponse PollRun(const FFakeRequest& Request, bool bPbr);
	FFakeResponse StartBatch(const FFakeRequest& Request);
	FFakeResponse PollBatch(const FFakeRequest& Request);
	FFakeResponse RegisterUpload(const FFakeRequest& Request, const std::string& Route);
	FFakeResponse StoreUpload(const FFakeRequest& Request);
	FFakeResponse PollUpload(const FFakeRequest& Request);
	FFakeResponse GetAsset(const FFakeRequest& Request);

	/** Advances a run by one poll; writes its output when it has just succeeded. Lock held. */
	const std::string& StepRun(FRun& Run);
	/** The run's answer object (without the id key). Lock held. */
	std::string RunBody(const FRun& Run, const std::string& Status, bool bMaps) const;

	FFakeService& Service;
	mutable std::mutex Mutex;
	int NextId = 1;
	/** Project id to its JSON text fields (id, name, active_graph_id, updated_at) in order. */
	std::vector<std::string> ProjectOrder;
	std::map<std::string, std::string> Projects;
	/** "project/graph" to the graph's JSON text. */
	std::map<std::string, std::string> Graphs;
	std::vector<FRunScript> RunScripts;
	std::map<std::string, FRun> Runs;
	std::map<std::string, std::vector<std::string>> Batches;
	std::vector<FPendingOutput> PendingOutputs;
	/** Outputs that show from a given read on (ReadsLeft counts down to the read that sees them). */
	std::vector<FPendingOutput> ShownFromRead;
	std::vector<FLostAnswer> LostAnswers;
	/** Asset id to its answers in turn, and how far its reads have come. */
	std::map<std::string, std::vector<std::string>> Assets;
	std::map<std::string, int> AssetReadCounts;
	std::vector<FUploadScript> UploadScripts;
	std::map<std::string, FUpload> Uploads;
};
