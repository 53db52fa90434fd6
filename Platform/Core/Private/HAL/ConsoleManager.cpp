/*
 * Keeps named variables and commands in one map and runs typed console lines against them.
 * Registration ends in AddVariable or AddCommand, which create the object and leave the map owning
 * it; callers get bare pointers that last until it is unregistered. A typed line is split into
 * words: the first picks the object, the rest go to the command or, joined again, to the
 * variable's Set with console priority. Set checks priority, stores, tells the variable's own
 * listeners and marks it changed. CallAllConsoleVariableSinks gathers those marks and tells the
 * shared listeners once.
 */
#include "HAL/IConsoleManager.h"

#include <mutex>
#include "Misc/CString.h"
#include "Misc/OutputDevice.h"

namespace Tesku::Private::ConsoleManager
{
	// Fixed at registration. It decides how Store parses text and which type the untyped Ref
	// pointer is cast to.
	enum class EValueKind : uint8 { Int, Float, Bool, String };

	// The setter is one number held in the masked bits, not a set of separate flags, so the mask
	// comes off first and other bits such as ECVF_ReadOnly do not disturb the match.
	const TCHAR* SetByName(uint32 Flags)
	{
		switch (Flags & ECVF_SetByMask)
		{
		case ECVF_SetByConstructor: return TEXT("Constructor");
		case ECVF_SetByScalability: return TEXT("Scalability");
		case ECVF_SetByGameSetting: return TEXT("GameSetting");
		case ECVF_SetByProjectSetting: return TEXT("ProjectSetting");
		case ECVF_SetBySystemSettingsIni: return TEXT("SystemSettingsIni");
		case ECVF_SetByDeviceProfile: return TEXT("DeviceProfile");
		case ECVF_SetByGameOverride: return TEXT("GameOverride");
		case ECVF_SetByConsoleVariablesIni: return TEXT("ConsoleVariablesIni");
		case ECVF_SetByCommandline: return TEXT("Commandline");
		case ECVF_SetByCode: return TEXT("Code");
		case ECVF_SetByConsole: return TEXT("Console");
		default: return TEXT("Unknown");
		}
	}

	/** "1", "true", "yes", "on" are true; numbers other than zero too. */
	bool TextToBool(const FString& Text)
	{
		if (Text.Equals(TEXT("true")) || Text.Equals(TEXT("yes")) || Text.Equals(TEXT("on"))) { return true; }
		// Compared as a double, so "0.5" is true. Text that is neither a listed word nor a number
		// is false.
		return FCString::IsNumeric(*Text) && FCString::Atod(*Text) != 0.0;
	}

	/** Whole part of a number, held to int32's range; read as double so the largest int32 stays exact. */
	int32 TextToInt(const FString& Text)
	{
		if (!FCString::IsNumeric(*Text)) { return 0; }
		const double Number = FCString::Atod(*Text);
		// Written as a negated comparison so that a NaN, which fails every ordered comparison,
		// lands here too and gives 0. MIN_int32 itself also takes this branch and comes back
		// unchanged.
		if (!(Number > (double)MIN_int32)) { return Number < 0.0 ? MIN_int32 : 0; }
		if (Number >= (double)MAX_int32) { return MAX_int32; }
		// The value now lies strictly inside the range, so the cast is defined and drops the
		// fraction toward zero: 3.9 gives 3 and -3.9 gives -3, while 3000000000 was already held
		// to 2147483647 above.
		return (int32)Number;
	}

	/** A variable; its value lives in Own unless it points at the caller's memory. */
	class FConsoleVariable final : public IConsoleVariable
	{
	public:
		// The priority bits of InFlags are cleared, so the first Set gets through whatever its
		// priority.
		FConsoleVariable(EValueKind InKind, void* InRef, const FString& InDefault, const TCHAR* InHelp, uint32 InFlags)
			: Kind(InKind), Ref(InRef), Help(InHelp ? InHelp : TEXT("")), Flags((EConsoleVariableFlags)(InFlags & ~ECVF_SetByMask))
		{
			// A referenced variable starts from what the caller's memory already holds: it is read
			// here, not overwritten, and InDefault is ignored.
			if (Ref) { Text = CurrentRefText(); }
			else { Store(InDefault); }
		}

		const TCHAR* GetHelp() const override { return *Help; }
		void SetHelp(const TCHAR* Value) override { Help = Value ? Value : TEXT(""); }
		EConsoleVariableFlags GetFlags() const override { return Flags; }
		// Replaces the whole word, priority bits included; a caller that wants to keep the last
		// setter has to carry those bits over.
		void SetFlags(const EConsoleVariableFlags Value) override { Flags = Value; }

		// A null value counts as empty text, which stores 0, false or an empty string depending on
		// the kind. Listeners run on each accepted Set, even when the value stays the same.
		// ECVF_ReadOnly is not looked at here; ProcessUserConsoleInput checks it for typed lines.
		void Set(const TCHAR* InValue, EConsoleVariableFlags SetBy) override
		{
			// Only a strictly lower priority is turned away, so of two Sets from the same source
			// the later one wins.
			const uint32 NewSetBy = SetBy & ECVF_SetByMask;
			const uint32 OldSetBy = Flags & ECVF_SetByMask;
			// A lower priority never overrides what a higher one set.
			if (NewSetBy < OldSetBy) { return; }
			// Priority and value are both written before the listeners run, so a listener that
			// reads the variable sees the new value and who set it.
			Flags = (EConsoleVariableFlags)((Flags & ~ECVF_SetByMask) | NewSetBy);
			Store(InValue ? FString(InValue) : FString());
			OnChanged.Broadcast(this);
			ChangedCallback.ExecuteIfBound(this);
			bChangedSinceSinks = true;
		}

		// In each getter, the case for the getter's own type does the real read and chooses
		// between Ref and the member; the other cases convert what the getter of the stored kind
		// returns. Two getters that called each other for the same kind would never return.
		int32 GetInt() const override
		{
			switch (Kind)
			{
			case EValueKind::Int: return Ref ? *static_cast<int32*>(Ref) : IntValue;
			case EValueKind::Float: return (int32)GetFloat();
			case EValueKind::Bool: return GetBool() ? 1 : 0;
			default: return TextToInt(GetString());
			}
		}
		float GetFloat() const override
		{
			switch (Kind)
			{
			case EValueKind::Float: return Ref ? *static_cast<float*>(Ref) : FloatValue;
			case EValueKind::Int: return (float)GetInt();
			case EValueKind::Bool: return GetBool() ? 1.0f : 0.0f;
			default: return FCString::IsNumeric(*GetString()) ? (float)FCString::Atof(*GetString()) : 0.0f;
			}
		}
		bool GetBool() const override
		{
			switch (Kind)
			{
			case EValueKind::Bool: return Ref ? *static_cast<bool*>(Ref) : BoolValue;
			case EValueKind::Int: return GetInt() != 0;
			case EValueKind::Float: return GetFloat() != 0.0f;
			default: return TextToBool(GetString());
			}
		}
		FString GetString() const override
		{
			switch (Kind)
			{
			case EValueKind::Int: return FString::Printf(TEXT("%d"), GetInt());
			// %g keeps six significant digits: 0.12345678 reads as 0.123457 here, while GetFloat
			// returns the stored float itself.
			case EValueKind::Float: return FString::Printf(TEXT("%g"), GetFloat());
			case EValueKind::Bool: return GetBool() ? TEXT("true") : TEXT("false");
			default: return Ref ? *static_cast<FString*>(Ref) : Text;
			}
		}
		void SetOnChangedCallback(const FConsoleVariableDelegate& Callback) override { ChangedCallback = Callback; }
		FConsoleVariableMulticastDelegate& OnChangedDelegate() override { return OnChanged; }

		// Raised by an accepted Set and lowered by CallAllConsoleVariableSinks, so several Sets
		// between two calls leave a single mark.
		bool bChangedSinceSinks = false;

	private:
		FString CurrentRefText() const { return GetString(); }

		// Writes without a priority check and without telling listeners, which is what lets the
		// constructor use it for the default.
		void Store(const FString& Value)
		{
			// Numbers and booleans are parsed from the trimmed text, so " 5 " is 5; the String
			// case stores Value with its spaces.
			const FString Trimmed = Value.TrimStartAndEnd();
			const double Number = FCString::IsNumeric(*Trimmed) ? FCString::Atod(*Trimmed) : 0.0;
			switch (Kind)
			{
			case EValueKind::Int:
			{
				// "true" is not numeric and TextToInt would make it 0, so it is mapped to 1 first,
				// the same number GetInt gives for a true Bool variable.
				const int32 NewValue = Trimmed.Equals(TEXT("true")) ? 1 : TextToInt(Trimmed);
				if (Ref) { *static_cast<int32*>(Ref) = NewValue; }
				else { IntValue = NewValue; }
				break;
			}
			case EValueKind::Float:
				if (Ref) { *static_cast<float*>(Ref) = (float)Number; }
				else { FloatValue = (float)Number; }
				break;
			case EValueKind::Bool:
				if (Ref) { *static_cast<bool*>(Ref) = TextToBool(Trimmed); }
				else { BoolValue = TextToBool(Trimmed); }
				break;
			case EValueKind::String:
				if (Ref) { *static_cast<FString*>(Ref) = Value; }
				else { Text = Value; }
				break;
			}
		}

		EValueKind Kind;
		// Null when the variable holds its own value. Otherwise it must point to an object of the
		// type Kind stands for, and that object must outlive the variable, since the getters and
		// Store go straight to it.
		void* Ref = nullptr;
		FString Help;
		EConsoleVariableFlags Flags;
		// Without a Ref, the value lives in whichever of IntValue, FloatValue, BoolValue and Text
		// matches Kind.
		int32 IntValue = 0;
		float FloatValue = 0.0f;
		bool BoolValue = false;
		FString Text;
		FConsoleVariableMulticastDelegate OnChanged;
		FConsoleVariableDelegate ChangedCallback;
	};

	class FConsoleCommand final : public IConsoleCommand
	{
	public:
		FConsoleCommand(FConsoleCommandWithWorldArgsAndOutputDeviceDelegate InRun, const TCHAR* InHelp, uint32 InFlags)
			: Run(MoveTemp(InRun)), Help(InHelp ? InHelp : TEXT("")), Flags((EConsoleVariableFlags)InFlags) {}

		const TCHAR* GetHelp() const override { return *Help; }
		void SetHelp(const TCHAR* Value) override { Help = Value ? Value : TEXT(""); }
		EConsoleVariableFlags GetFlags() const override { return Flags; }
		void SetFlags(const EConsoleVariableFlags Value) override { Flags = Value; }
		// Answers whether Run is bound. AddCommand binds it to a lambda, so a registered command
		// answers true even when the caller's delegate inside that lambda is unbound.
		bool Execute(const TArray<FString>& Args, UWorld* InWorld, FOutputDevice& OutputDevice) override
		{
			return Run.ExecuteIfBound(Args, InWorld, OutputDevice);
		}

	private:
		FConsoleCommandWithWorldArgsAndOutputDeviceDelegate Run;
		FString Help;
		EConsoleVariableFlags Flags;
	};

	/** Words of a console line; double quotes keep spaces inside one word. */
	TArray<FString> SplitWords(const FString& Line)
	{
		TArray<FString> Words;
		FString Word;
		bool bQuoted = false;
		bool bHasWord = false;
		for (const TCHAR Char : Line)
		{
			// The quote itself is dropped and only flips the mode, so it may stand inside a word:
			// ab"c d"e gives the one word abc de. Setting bHasWord lets "" produce an empty word.
			// An unclosed quote runs to the end of the line.
			if (Char == TEXT('"')) { bQuoted = !bQuoted; bHasWord = true; continue; }
			if (!bQuoted && (Char == TEXT(' ') || Char == TEXT('\t')))
			{
				// The flag decides, not the length of Word, so a run of blanks adds nothing while
				// a quoted empty word is kept.
				if (bHasWord) { Words.Add(Word); }
				Word.Reset();
				bHasWord = false;
				continue;
			}
			Word.AppendChar(Char);
			bHasWord = true;
		}
		// The last word has no blank after it to close it.
		if (bHasWord) { Words.Add(Word); }
		return Words;
	}

	// Methods hold Mutex while they touch the map and release it before they call visitors,
	// commands, variable listeners or sinks, since those may wait for another thread that needs
	// the manager.
	class FConsoleManager final : public IConsoleManager
	{
	public:
		// The default travels as text and is parsed again by Store, so AddVariable can serve all
		// kinds with one parameter.
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, int32 DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Int, nullptr, FString::Printf(TEXT("%d"), DefaultValue), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, float DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Float, nullptr, FString::Printf(TEXT("%g"), DefaultValue), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, bool DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Bool, nullptr, DefaultValue ? TEXT("1") : TEXT("0"), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const TCHAR* DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::String, nullptr, DefaultValue ? DefaultValue : TEXT(""), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariable(const TCHAR* Name, const FString& DefaultValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::String, nullptr, DefaultValue, Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, int32& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Int, &RefValue, FString(), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, float& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Float, &RefValue, FString(), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, bool& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::Bool, &RefValue, FString(), Help, Flags);
		}
		IConsoleVariable* RegisterConsoleVariableRef(const TCHAR* Name, FString& RefValue, const TCHAR* Help, uint32 Flags) override
		{
			return AddVariable(Name, EValueKind::String, &RefValue, FString(), Help, Flags);
		}

		// The command overloads wrap the caller's delegate in a lambda with the full argument list
		// and drop what that delegate does not take. It is captured by copy, so the caller's own
		// delegate need not live on.
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>&, UWorld*, FOutputDevice&) { Command.ExecuteIfBound(); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>& Args, UWorld*, FOutputDevice&) { Command.ExecuteIfBound(Args); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>&, UWorld* World, FOutputDevice&) { Command.ExecuteIfBound(World); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldAndArgsDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>& Args, UWorld* World, FOutputDevice&) { Command.ExecuteIfBound(Args, World); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithOutputDeviceDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>&, UWorld*, FOutputDevice& Ar) { Command.ExecuteIfBound(Ar); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithWorldArgsAndOutputDeviceDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>& Args, UWorld* World, FOutputDevice& Ar) { Command.ExecuteIfBound(Args, World, Ar); });
		}
		IConsoleCommand* RegisterConsoleCommand(const TCHAR* Name, const TCHAR* Help, const FConsoleCommandWithArgsAndOutputDeviceDelegate& Command, uint32 Flags) override
		{
			return AddCommand(Name, Help, Flags, [Command](const TArray<FString>& Args, UWorld*, FOutputDevice& Ar) { Command.ExecuteIfBound(Args, Ar); });
		}

		// The map is keyed by name, so finding a pointer takes a walk through it. The pointer is
		// only compared, not read through; one that matches nothing, null included, changes
		// nothing. The unnamed bool has no effect.
		void UnregisterConsoleObject(IConsoleObject* ConsoleObject, bool) override
		{
			std::lock_guard Guard(Mutex);
			for (auto It = Objects.CreateIterator(); It; ++It)
			{
				if (It->Value.Get() == ConsoleObject) { It.RemoveCurrent(); return; }
			}
		}
		// Removing the entry destroys the object, so pointers handed out for it earlier must no
		// longer be used.
		void UnregisterConsoleObject(const TCHAR* Name, bool) override
		{
			std::lock_guard Guard(Mutex);
			Objects.Remove(FString(Name));
		}

		// A name held by a command gives null, just as an unknown name does.
		IConsoleVariable* FindConsoleVariable(const TCHAR* Name, bool) const override
		{
			IConsoleObject* Object = FindConsoleObject(Name, false);
			return Object ? Object->AsVariable() : nullptr;
		}
		IConsoleObject* FindConsoleObject(const TCHAR* Name, bool) const override
		{
			std::lock_guard Guard(Mutex);
			const TUniquePtr<IConsoleObject>* Found = Objects.Find(FString(Name));
			return Found ? Found->Get() : nullptr;
		}
		// Matches are copied out under the lock and visited after it is released, so a visitor may
		// register objects without disturbing the walk. Only the names are copies: a visitor must
		// not unregister an object that is still to be visited.
		void ForEachConsoleObjectThatStartsWith(const TFunctionRef<void(const TCHAR*, IConsoleObject*)>& Visitor, const TCHAR* ThatStartsWith) const override
		{
			TArray<TPair<FString, IConsoleObject*>> Matches;
			{
				std::lock_guard Guard(Mutex);
				for (const auto& Pair : Objects)
				{
					if (Pair.Key.StartsWith(ThatStartsWith ? ThatStartsWith : TEXT(""))) { Matches.Add(TPair<FString, IConsoleObject*>(Pair.Key, Pair.Value.Get())); }
				}
			}
			// The map has no alphabetical order of its own, so the matches are sorted here,
			// ignoring case.
			Matches.Sort([](const TPair<FString, IConsoleObject*>& A, const TPair<FString, IConsoleObject*>& B) { return A.Key.Compare(B.Key, ESearchCase::IgnoreCase) < 0; });
			for (const auto& Match : Matches) { Visitor(*Match.Key, Match.Value); }
		}

		// For a variable, true means the line was dealt with, even if the change was refused and
		// the reason written to Ar. A command gives its Execute result. False also means the line
		// was empty or its first word names nothing.
		bool ProcessUserConsoleInput(const TCHAR* InInput, FOutputDevice& Ar, UWorld* InWorld) override
		{
			const TArray<FString> Words = SplitWords(FString(InInput ? InInput : TEXT("")).TrimStartAndEnd());
			if (Words.Num() == 0) { return false; }
			FString Name;
			IConsoleObject* Object = nullptr;
			{
				std::lock_guard Guard(Mutex);
				for (const auto& Pair : Objects)
				{
					// Name takes the key as stored, so the replies below print the registered
					// spelling.
					if (Pair.Key == Words[0]) { Name = Pair.Key; Object = Pair.Value.Get(); break; }
				}
			}
			if (!Object) { return false; }
			TArray<FString> Args(Words);
			Args.RemoveAt(0);
			if (IConsoleCommand* Command = Object->AsCommand()) { return Command->Execute(Args, InWorld, Ar); }
			IConsoleVariable* Variable = Object->AsVariable();
			// A bare name shows the value, and "?" prints the help before it. Neither changes the
			// variable.
			if (Args.Num() == 0 || Args[0] == TEXT("?"))
			{
				if (Args.Num() > 0) { Ar.Logf(TEXT("%s"), Variable->GetHelp()); }
				Ar.Logf(TEXT("%s = \"%s\"      LastSetBy: %s"), *Name, *Variable->GetString(), SetByName(Variable->GetFlags()));
				return true;
			}
			if (Variable->TestFlags(ECVF_ReadOnly))
			{
				Ar.Logf(ELogVerbosity::Warning, TEXT("Error: %s is read only!"), *Name);
				return true;
			}
			// Set drops a lower priority without a word, so the case is caught here to tell the
			// user who holds the variable. A value last set by the console itself passes.
			const uint32 SetBy = Variable->GetFlags() & ECVF_SetByMask;
			if (SetBy > ECVF_SetByConsole)
			{
				Ar.Logf(ELogVerbosity::Warning, TEXT("Setting %s by the console was ignored: it was last set by %s"), *Name, SetByName(SetBy));
				return true;
			}
			// The words are joined with single spaces, so a typed a   b is stored as a b; inside
			// double quotes the spaces survive, because SplitWords kept them in one word.
			Variable->Set(*FString::Join(Args, TEXT(" ")), ECVF_SetByConsole);
			// The value is read back rather than echoed: typing 3.7 for an Int variable prints 3.
			Ar.Logf(TEXT("%s = \"%s\""), *Name, *Variable->GetString());
			CallAllConsoleVariableSinks();
			return true;
		}

		FDelegateHandle RegisterConsoleVariableSink_Handle(const FConsoleCommandDelegate& Command) override
		{
			std::lock_guard Guard(Mutex);
			return Sinks.Add(Command);
		}
		void UnregisterConsoleVariableSink_Handle(FDelegateHandle Handle) override
		{
			std::lock_guard Guard(Mutex);
			Sinks.Remove(Handle);
		}
		void CallAllConsoleVariableSinks() override
		{
			bool bAnyChanged = false;
			{
				std::lock_guard Guard(Mutex);
				for (auto& Pair : Objects)
				{
					IConsoleVariable* Variable = Pair.Value->AsVariable();
					if (!Variable) { continue; }
					// The cast holds because AddVariable is the one place that puts variables into
					// Objects, and it creates this type. Another variable class in the map would
					// break it.
					FConsoleVariable* Own = static_cast<FConsoleVariable*>(Variable);
					bAnyChanged |= Own->bChangedSinceSinks;
					Own->bChangedSinceSinks = false;
				}
			}
			// However many variables changed, the sinks run once, and not at all when none did.
			// The marks were cleared beforehand, so a variable set by a sink is marked anew for
			// the next call.
			if (bAnyChanged) { Sinks.Broadcast(); }
		}

	private:
		// Lookup and insertion share one lock, so two threads registering the same name cannot
		// both add it. For a name already taken, the other arguments are dropped, and the answer
		// is null if a command holds it.
		IConsoleVariable* AddVariable(const TCHAR* Name, EValueKind Kind, void* Ref, const FString& Default, const TCHAR* Help, uint32 Flags)
		{
			std::lock_guard Guard(Mutex);
			const FString Key(Name);
			if (const TUniquePtr<IConsoleObject>* Existing = Objects.Find(Key))
			{
				// A second registration of the name answers the first one, as the engine's does.
				return (*Existing)->AsVariable();
			}
			FConsoleVariable* Variable = new FConsoleVariable(Kind, Ref, Default, Help, Flags);
			Objects.Add(Key, TUniquePtr<IConsoleObject>(Variable));
			return Variable;
		}

		// Unlike AddVariable, a taken name gives null here whether a variable or a command holds
		// it, and the first object stays as it was.
		IConsoleCommand* AddCommand(const TCHAR* Name, const TCHAR* Help, uint32 Flags,
			TFunction<void(const TArray<FString>&, UWorld*, FOutputDevice&)> Run)
		{
			std::lock_guard Guard(Mutex);
			const FString Key(Name);
			if (Objects.Contains(Key)) { return nullptr; }
			FConsoleCommand* Command = new FConsoleCommand(FConsoleCommandWithWorldArgsAndOutputDeviceDelegate::CreateLambda(MoveTemp(Run)), Help, Flags);
			Objects.Add(Key, TUniquePtr<IConsoleObject>(Command));
			return Command;
		}

		// Recursive, so code that runs while the lock is held, such as the destructor of an object
		// being removed, can call the manager again on the same thread. Mutable, because the const
		// lookups lock it too.
		mutable std::recursive_mutex Mutex;
		TMap<FString, TUniquePtr<IConsoleObject>> Objects;
		TMulticastDelegate<void()> Sinks;
	};
}

// A function's static is initialised once even when several threads arrive together, and on first
// use, so static objects may register before main starts.
IConsoleManager& IConsoleManager::Get()
{
	// Never destroyed: static console objects of other libraries unregister at their exit.
	static IConsoleManager* Manager = new Tesku::Private::ConsoleManager::FConsoleManager();
	return *Manager;
}
