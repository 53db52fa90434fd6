// FApp: facts about the running application: its project, its mode and its build.
#pragma once

#include "HAL/Platform.h"
#include "Containers/UnrealString.h"

struct FGuid;

enum class EBuildConfiguration : uint8 { Unknown, Debug, DebugGame, Development, Shipping, Test };
enum class EBuildTargetType : uint8 { Unknown, Game, Server, Client, Editor, Program };

class CORE_API FApp
{
public:
	/** The project's name: the .uproject's base name, else the project folder's name. */
	static const TCHAR* GetProjectName();
	static bool HasProjectName();
	static const TCHAR* GetName() { return TEXT("UnrealEditor"); }
	/** True with -unattended on the command line (or after SetUnattended(true)): no dialogs, nobody watching. */
	static bool IsUnattended();
	static void SetUnattended(bool bInUnattended);
	static bool IsGame() { return false; }
	static bool IsInstalled() { return false; }
	static bool IsEngineInstalled() { return false; }
	/** Whether anything can be drawn: set by the engine's boot mode (false before a boot and in commandlets). */
	static bool CanEverRender();
	static bool CanEverRenderAudio() { return false; }
	static bool IsBenchmarking();
	static void SetBenchmarking(bool bVal);
	static bool UseFixedTimeStep() { return false; }
	static bool ShouldUseThreadingForPerformance() { return true; }
	static const TCHAR* GetBuildVersion();
	static const TCHAR* GetBranchName();
	static const TCHAR* GetBuildDate();
	static int32 GetEngineIsPromotedBuild() { return 0; }
	static EBuildConfiguration GetBuildConfiguration() { return EBuildConfiguration::Development; }
	static EBuildTargetType GetBuildTargetType() { return EBuildTargetType::Editor; }
	/** One id per process, made at first use. */
	static FGuid GetSessionId();
	static FGuid GetInstanceId();
	static FString GetSessionName() { return FString(); }
	static FString GetSessionOwner();

	/** Delta and current time of the engine loop, in seconds (the loop sets them). */
	static double GetDeltaTime();
	static void SetDeltaTime(double Seconds);
	static double GetCurrentTime();
	static void SetCurrentTime(double Seconds);
	static double GetLastTime();
	static void UpdateLastTime();
	static double GetIdleTime();
	static void SetIdleTime(double Seconds);
};

namespace UE::Core
{
	/** Set by the engine's boot: whether this run can draw (a commandlet or a render-less run cannot). */
	CORE_API void SetCanEverRender(bool bCanRender);
}
