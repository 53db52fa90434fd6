// UCommandlet: the base of programs the engine runs by name without its main loop (-run=NAME).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract, transient)
class ENGINE_API UCommandlet : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UCommandlet, UObject, CLASS_Abstract | CLASS_Transient, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCommandlet();

	/** Runs the commandlet with the command line after its own switch; the result is the process's exit code. */
	virtual int32 Main(const FString& Params) { return 0; }

	/** The commandlet runs as a server, a client and the editor: which parts an engine would start for it. */
	uint32 IsServer : 1;
	uint32 IsClient : 1;
	uint32 IsEditor : 1;
	/** Log lines go to the console while it runs. */
	uint32 LogToConsole : 1;
	/** The number of errors and warnings is printed when it ends. */
	uint32 ShowErrorCount : 1;
};
