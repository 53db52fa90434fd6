/*
 * Keeps nodes and runs in two lists and, when it has a path, writes each new entry as a text line
 * that the constructor replays in a later process. Nodes and runs take their numbers from one
 * counter, so the first node and its first run are node-1 and run-2. The methods that touch the
 * lists hold the one lock for their whole body and hand out copies, so a caller's list does not
 * change under it.
 */
#include "FakeBatchCloud.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include "HAL/PlatformTime.h"

FFakeBatchCloud::FFakeBatchCloud(const FString& LogPath) : Path(LogPath.ToUtf8())
{
	std::ifstream In(Path);
	std::string Line;
	while (std::getline(In, Line))
	{
		std::istringstream Words(Line);
		std::string Kind, Id, A, B, C;
		// Words are split on whitespace. A line with fewer than four words, or a run line with
		// fewer than five, is skipped together with its id.
		if (!(Words >> Kind >> Id >> A >> B)) { continue; }
		if (Kind == "node") { NodeList.Add({FString(Id.c_str()), FString(A.c_str()), FString(B.c_str())}); }
		else if (Kind == "run" && (Words >> C)) { RunList.Add({FString(Id.c_str()), FString(A.c_str()), FString(B.c_str()), FString(C.c_str()), 0}); }
		else { continue; }
		// Numbering goes on after the highest id read back: "run-7" moves NextId to 8, so a new id
		// does not repeat one from the log.
		NextId = FMath::Max(NextId, std::atoi(Id.substr(Id.find('-') + 1).c_str()) + 1);
	}
}

// Called with Mutex held, which keeps the lines in the order the ids were given out.
void FFakeBatchCloud::Append(const std::string& Line)
{
	if (Path.empty()) { return; }
	// Outside the engine's file layer: a crash injected into the batch store never hits the cloud.
	std::FILE* File = std::fopen(Path.c_str(), "a");
	if (!File) { return; }
	std::fputs((Line + "\n").c_str(), File);
	std::fflush(File);
	fsync(fileno(File));
	std::fclose(File);
}

FString FFakeBatchCloud::MakeNode(const FString& Key, const FString& Stage)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const FString Id = FString::Printf(TEXT("node-%d"), NextId++);
	NodeList.Add({Id, Key, Stage});
	Append("node " + Id.ToUtf8() + " " + Key.ToUtf8() + " " + Stage.ToUtf8());
	return Id;
}

FString FFakeBatchCloud::StartRun(const FString& Node, bool bReuse)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	const FFakeNode* Found = NodeList.FindByPredicate([&Node](const FFakeNode& Each) { return Each.Id == Node; });
	if (!Found) { return FString(); }
	// Reuse answers the oldest run on the node and adds no run, start time or log line, so
	// RunCount stays as it was.
	if (bReuse)
	{
		for (const FFakeRun& Run : RunList)
		{
			if (Run.Node == Node) { return Run.Id; }
		}
	}
	const FString Id = FString::Printf(TEXT("run-%d"), NextId++);
	RunList.Add({Id, Node, Found->Key, Found->Stage, 0});
	// Only runs started through this object get a time. Runs read back from the log have none, so
	// indexes here need not match RunList.
	StartTimes.Add(FPlatformTime::Seconds());
	Append("run " + Id.ToUtf8() + " " + Node.ToUtf8() + " " + Found->Key.ToUtf8() + " " + Found->Stage.ToUtf8());
	return Id;
}

FString FFakeBatchCloud::RunOnNode(const FString& Node) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (const FFakeRun& Run : RunList)
	{
		if (Run.Node == Node) { return Run.Id; }
	}
	return FString();
}

int32 FFakeBatchCloud::PollRun(const FString& RunId)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (FFakeRun& Run : RunList)
	{
		// Counting before answering makes the first poll return 1, which leaves 0 free to mean an
		// unknown run.
		if (Run.Id == RunId) { return ++Run.Polls; }
	}
	return 0;
}

FString FFakeBatchCloud::NodeOfRun(const FString& RunId) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	for (const FFakeRun& Run : RunList)
	{
		if (Run.Id == RunId) { return Run.Node; }
	}
	return FString();
}

TArray<FFakeRun> FFakeBatchCloud::Runs() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return RunList;
}

TArray<FFakeNode> FFakeBatchCloud::Nodes() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return NodeList;
}

int32 FFakeBatchCloud::RunCount() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return RunList.Num();
}

int32 FFakeBatchCloud::RunCount(const FString& Key, const FString& Stage) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Count = 0;
	for (const FFakeRun& Run : RunList) { Count += (Run.Key == Key && Run.Stage == Stage) ? 1 : 0; }
	return Count;
}

int32 FFakeBatchCloud::RunsOnNode(const FString& Node) const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	int32 Count = 0;
	for (const FFakeRun& Run : RunList) { Count += Run.Node == Node ? 1 : 0; }
	return Count;
}

TArray<double> FFakeBatchCloud::RunTimes() const
{
	std::lock_guard<std::mutex> Guard(Mutex);
	return StartTimes;
}
