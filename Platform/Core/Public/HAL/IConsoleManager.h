// The console: named variables (integer, float, bool, text) with flags, a set-by priority and
// change callbacks, and commands with arguments. Typed in the editor's console, given with
// -ExecCmds, or run through GEngine->Exec; the output goes to the device given.
#pragma once

#include "CoreMinimal.h"

class FOutputDevice;
class UWorld;

enum EConsoleVariableFlags : uint32
{
	ECVF_Default = 0x0,
	ECVF_Cheat = 0x1,
	/** Set only by code at start-up; the console cannot change it. */
	ECVF_ReadOnly = 0x4,
	ECVF_Unregistered = 0x8,
	ECVF_CreatedFromIni = 0x10,
	ECVF_RenderThreadSafe = 0x20,
	ECVF_Scalability = 0x40,
	ECVF_ScalabilityGroup = 0x80,
	ECVF_Preview = 0x100,

	/** Who set the value last; a lower priority cannot override a higher one. */
	ECVF_SetByMask = 0xff000000,
	ECVF_SetByConstructor = 0x00000000,
	ECVF_SetByScalability = 0x01000000,
	ECVF_SetByGameSetting = 0x02000000,
	ECVF_SetByProjectSetting = 0x03000000,
	ECVF_SetBySystemSettingsIni = 0x04000000,
	ECVF_SetByDeviceProfile = 0x05000000,
	ECVF_SetByGameOverride = 0x06000000,
	ECVF_SetByConsoleVariablesIni = 0x07000000,
	ECVF_SetByCommandline = 0x08000000,
	ECVF_SetByCode = 0x09000000,
	ECVF_SetByConsole = 0x0a000000,
};

class IConsoleVariable;
class IConsoleCommand;

/** A variable or command of the console. */
class CORE_API IConsoleObject
{
public:
	virtual ~IConsoleObject() = default;
	virtual const TCHAR* GetHelp() const = 0;
	virtual void SetHelp(const TCHAR* Value) = 0;
	virtual EConsoleVariableFlags GetFlags() const = 0;
	virtual void SetFlags(const EConsoleVariableFlags Value) = 0;
	void ClearFlags(const EConsoleVariableFlags Value) { SetFlags((EConsoleVariableFlags)(GetFlags() & ~Value)); }
	bool TestFlags(const EConsoleVariableFlags Value) const { return (GetFlags() & Value) != 0; }
	virtual IConsoleVariable* AsVariable() { return nullptr; }
	virtual IConsoleCommand* AsCommand() { return nullptr; }
};

using FConsoleVariableDelegate = TDelegate<void(IConsoleVariable*)>;
using FConsoleVariableMulticastDelegate = TMulticastDelegate<void(IConsoleVariable*)>;
using FConsoleCommandDelegate = TDelegate<void()>;
using FConsoleCommandWithArgsDelegate = TDelegate<void(const TArray<FString>&)>;
using FConsoleCommandWithWorldDelegate = TDelegate<void(UWorld*)>;
using FConsoleCommandWithWorldAndArgsDelegate = TDelegate<void(const TArray<FString>&, UWorld*)>;
using FConsoleCommandWithOutputDeviceDelegate = TDelegate<void(FOutputDevice&)>;
using FConsoleCommandWithWorldArgsAndOutputDeviceDelegate = TDelegate<void(const TArray<FString>&, UWorld*, FOutputDevice&)>;
using FConsoleCommandWithArgsAndOutputDeviceDelegate = TDelegate<void(const TArray<FString>&, FOutputDevice&)>;

class CORE_API IConsoleVariable : public IConsoleObject
{
public:
	/** Sets the value from text (numbers read as numbers; a bad number reads as 0); refused when SetBy is below the last setter. */
	virtual void Set(const TCHAR* InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) = 0;
	void Set(int32 InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(*FString::Printf(TEXT("%d"), InValue), SetBy); }
	void Set(float InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(*FString::Printf(TEXT("%g"), InValue), SetBy); }
	void Set(bool InValue, EConsoleVariableFlags SetBy = ECVF_SetByCode) { Set(InValue ? TEXT("1") : TEXT("0"), SetBy); }
	virtual int32 GetInt() const = 0;
	virtual float GetFloat() const = 0;
	virtual bool GetBool() const = 0;
	virtual FString GetString() const = 0;
	/** Called after each change of the value. */
	virtual void SetOnChangedCallback(const FConsoleVariableDelegate& Callback) = 0;
	virtual FConsoleVariableMulticastDelegate& OnChangedDelegate() = 0;
	IConsoleVariable* AsVariable() override { return this; }
};

class CORE_API IConsoleCommand : public IConsoleObject
{
public:
	/** Runs the command; false when it could not run. */
	virtual bool Execute(const TArray<FString>& Args, UWorld* InWorld, FOutputDevice& OutputDevice) = 0;
	IConsoleCommand* AsCommand() override { return this; }
};

class CORE_API IConsoleManager
{
public:
	virtual ~IConsoleManager() = default;
	static IConsoleManager& Get();

	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, bool DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const TCHAR* DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	/** A variable whose value lives in the caller's memory. */
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, int32& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, float& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, bool& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, FString& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default) = 0;

	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 Flags = ECVF_Default) = 0;
	virtual IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsAndOutputDeviceDelegate& Command, uint32 Flags = ECVF_Default) = 0;

	/** Removes and frees the object. */
	virtual void UnregisterConsoleObject(IConsoleObject* ConsoleObject, bool bKeepState = true) = 0;
	virtual void UnregisterConsoleObject(const TCHAR* Name, bool bKeepState = true) = 0;

	/** Names compare ignoring case. */
	virtual IConsoleVariable* FindConsoleVariable(const TCHAR* Name, bool bTrackFrequentCalls = true) const = 0;
	virtual IConsoleObject* FindConsoleObject(const TCHAR* Name, bool bTrackFrequentCalls = true) const = 0;
	/** Every object whose name starts with the text, in name order. */
	virtual void ForEachConsoleObjectThatStartsWith(const TFunctionRef<void(const TCHAR*, IConsoleObject*)>& Visitor, const TCHAR* ThatStartsWith = TEXT("")) const = 0;

	/**
	 * Runs one line: "Name" prints a variable, "Name Value" sets it (by the console), "Name args"
	 * runs a command. False when the first word names nothing of the console.
	 */
	virtual bool ProcessUserConsoleInput(const TCHAR* InInput, FOutputDevice& Ar, UWorld* InWorld) = 0;

	/** Sinks run after variables changed (CallAllConsoleVariableSinks, once per engine frame). */
	virtual FDelegateHandle RegisterConsoleVariableSink_Handle(const FConsoleCommandDelegate& Command) = 0;
	virtual void UnregisterConsoleVariableSink_Handle(FDelegateHandle Handle) = 0;
	virtual void CallAllConsoleVariableSinks() = 0;
};

/** A console variable owned by the caller's library: registered while the object lives. */
template <typename T>
class TAutoConsoleVariable
{
public:
	TAutoConsoleVariable(const TCHAR* Name, const T& DefaultValue, const TCHAR* Help, uint32 Flags = ECVF_Default)
		: Variable(IConsoleManager::Get().RegisterConsoleVariable(Name, DefaultValue, Help, Flags)) {}
	~TAutoConsoleVariable() { if (Variable) { IConsoleManager::Get().UnregisterConsoleObject(Variable); } }
	TAutoConsoleVariable(const TAutoConsoleVariable&) = delete;
	TAutoConsoleVariable& operator=(const TAutoConsoleVariable&) = delete;

	T GetValueOnGameThread() const;
	T GetValueOnAnyThread() const { return GetValueOnGameThread(); }
	IConsoleVariable* AsVariable() const { return Variable; }
	IConsoleVariable* operator->() const { return Variable; }

private:
	IConsoleVariable* Variable = nullptr;
};

template <> inline int32 TAutoConsoleVariable<int32>::GetValueOnGameThread() const { return Variable ? Variable->GetInt() : 0; }
template <> inline float TAutoConsoleVariable<float>::GetValueOnGameThread() const { return Variable ? Variable->GetFloat() : 0.0f; }
template <> inline bool TAutoConsoleVariable<bool>::GetValueOnGameThread() const { return Variable && Variable->GetBool(); }
template <> inline FString TAutoConsoleVariable<FString>::GetValueOnGameThread() const { return Variable ? Variable->GetString() : FString(); }

/** A console variable over the caller's own member, registered while the object lives. */
class FAutoConsoleVariableRef
{
public:
	template <typename T>
	FAutoConsoleVariableRef(const TCHAR* Name, T& RefValue, const TCHAR* Help, uint32 Flags = ECVF_Default)
		: Variable(IConsoleManager::Get().RegisterConsoleVariableRef(Name, RefValue, Help, Flags)) {}
	~FAutoConsoleVariableRef() { if (Variable) { IConsoleManager::Get().UnregisterConsoleObject(Variable); } }
	FAutoConsoleVariableRef(const FAutoConsoleVariableRef&) = delete;
	FAutoConsoleVariableRef& operator=(const FAutoConsoleVariableRef&) = delete;
	IConsoleVariable* AsVariable() const { return Variable; }

private:
	IConsoleVariable* Variable = nullptr;
};

/** A console command owned by the caller's library: registered while the object lives. */
class FAutoConsoleCommand
{
public:
	template <typename TDelegateType>
	FAutoConsoleCommand(const TCHAR* Name, const TCHAR* Help, const TDelegateType& Command, uint32 Flags = ECVF_Default)
		: Command(IConsoleManager::Get().RegisterConsoleCommand(Name, Help, Command, Flags)) {}
	~FAutoConsoleCommand() { if (Command) { IConsoleManager::Get().UnregisterConsoleObject(Command); } }
	FAutoConsoleCommand(const FAutoConsoleCommand&) = delete;
	FAutoConsoleCommand& operator=(const FAutoConsoleCommand&) = delete;

private:
	IConsoleCommand* Command = nullptr;
};

using FAutoConsoleCommandWithWorldArgsAndOutputDevice = FAutoConsoleCommand;
using FAutoConsoleCommandWithWorldAndArgs = FAutoConsoleCommand;
using FAutoConsoleCommandWithOutputDevice = FAutoConsoleCommand;
using FAutoConsoleCommandWithWorld = FAutoConsoleCommand;
