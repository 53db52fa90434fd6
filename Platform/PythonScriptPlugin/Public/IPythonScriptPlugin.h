// IPythonScriptPlugin: what callers reach of the editor's scripting plug-in. The stand-in ships the
// interface only: Get() answers null until some module named "PythonScriptPlugin" is loaded, which
// only tests do (with a fake behind this interface).
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "PythonScriptTypes.h"

class PYTHONSCRIPTPLUGIN_API IPythonScriptPlugin : public IModuleInterface
{
public:
	/** The loaded plug-in, or null when there is none. Loads it when it is linked in but not loaded. */
	static IPythonScriptPlugin* Get();

	/** Whether scripts can run now. */
	virtual bool IsPythonAvailable() const = 0;
	/** Runs a plain command; true when it ran without an error. */
	virtual bool ExecPythonCommand(const TCHAR* InPythonCommand) = 0;
	/** Runs a command record and fills its result text and log; true when it ran without an error. */
	virtual bool ExecPythonCommandEx(FPythonCommandEx& InOutPythonCommand) = 0;
};
