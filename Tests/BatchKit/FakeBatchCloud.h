// FFakeBatchCloud: the service as the batch stages see it: nodes, runs started on nodes, and the
// log of every run ever created. Kept in a file when given one (each node and run written and
// flushed before it is answered), so processes killed one after another share one cloud.
#pragma once

#include <mutex>
#include <string>
#include <vector>
#include "CoreMinimal.h"

struct FFakeNode
{
	FString Id;
	FString Key;
	FString Stage;
};

struct FFakeRun
{
	FString Id;
	FString Node;
	FString Key;
	FString Stage;
	/** Polls answered so far. */
	int32 Polls = 0;
};

class FFakeBatchCloud
{
public:
	/** A cloud in memory. */
	FFakeBatchCloud() = default;
	/** A cloud kept in LogPath, read back when the file exists. */
	explicit FFakeBatchCloud(const FString& LogPath);
	FFakeBatchCloud(const FFakeBatchCloud&) = delete;
	FFakeBatchCloud& operator=(const FFakeBatchCloud&) = delete;

	FString MakeNode(const FString& Key, const FString& Stage);
	/** Starts a run on the node; with bReuse a node that has a run answers that one instead. Empty
	 *  for a node that does not exist. */
	FString StartRun(const FString& Node, bool bReuse);
	/** The first run on the node; empty when it has none. */
	FString RunOnNode(const FString& Node) const;
	/** Counts one more poll of the run; its count afterwards (0 for an unknown run). */
	int32 PollRun(const FString& RunId);
	/** The node of a run; empty when unknown. */
	FString NodeOfRun(const FString& RunId) const;

	TArray<FFakeRun> Runs() const;
	TArray<FFakeNode> Nodes() const;
	int32 RunCount() const;
	/** Runs of one item's stage (key and stage compared ignoring case). */
	int32 RunCount(const FString& Key, const FString& Stage) const;
	int32 RunsOnNode(const FString& Node) const;
	/** The times (FPlatformTime::Seconds) at which runs started, oldest first. */
	TArray<double> RunTimes() const;

private:
	void Append(const std::string& Line);

	mutable std::mutex Mutex;
	std::string Path;
	int32 NextId = 1;
	TArray<FFakeNode> NodeList;
	TArray<FFakeRun> RunList;
	TArray<double> StartTimes;
};
