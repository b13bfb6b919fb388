// `kestrel script`: the script, the frames, the prompt and what is reported at exit.
#include "ScriptRunner.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Files.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/script/BindingList.h"
#include "engine/script/ClassMembers.h"
#include "engine/script/LuaEnv.h"
#include "engine/web/WebLoader.h"

namespace {

constexpr const char* kProgram = "kestrel script";
// The clock step of a frame run without --realtime: 30 frames are one second of game time, however
// long they really take.
constexpr double kManualFrame = 1.0 / 30.0;

// Counts the error and exception lines of the engine's log (for --strict).
class ErrorCounter final : public engine::LogSink {
public:
    // Warnings and plain lines pass uncounted, and the text itself is ignored. The sink is
    // registered for the whole life of the Session, so errors from the teardown are counted too.
    void Write(engine::LogType type, std::string_view) override {
        if (type == engine::LogType::Error || type == engine::LogType::Exception) {
            ++errors;
        }
    }
    std::size_t errors = 0;
};

// Calls the script's global `OnFrame(deltaTime)` in each frame's Update, when the script defines one.
// It is looked up every frame, so a script (or the prompt) may define it late or remove it.
class FrameFunction final : public engine::Behaviour {
public:
    // Not owned. Session::Prepare sets it right after adding the component, before any frame runs,
    // and Session::Run shuts the player down before the environment goes.
    engine::script::LuaEnv* env = nullptr;
    void Update() override {
        auto onFrame = env->GetFunction<void(float)>(env->Globals(), "OnFrame");
        if (onFrame) {
            onFrame(engine::Time::DeltaTime());
        }
    }
};

// members(classOrName): the members of a registered class as an array of {name, kind, owner} records,
// sorted by name.
int LuaMembers(lua_State* L) {
    // The environment is the closure's first upvalue, a plain pointer that Session::Prepare bound
    // to it.
    auto* env = static_cast<engine::script::LuaEnv*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::optional<std::vector<engine::script::ClassMember>> members;
    // The exact type is compared because lua_isstring would accept a number as well. Every other
    // value goes on as a reference, so a class table can be passed directly.
    if (lua_type(L, 1) == LUA_TSTRING) {
        members = engine::script::ClassMembers(*env, std::string(lua_tostring(L, 1)));
    } else {
        members = engine::script::ClassMembers(*env, engine::script::LuaRef::FromStack(L, 1));
    }
    if (!members) {
        // luaL_tolstring can give text for a value of any type, where lua_tostring would give null
        // for nil or a table. luaL_error does not return.
        return luaL_error(L, "members: %s is not a registered class or a table",
                          luaL_tolstring(L, 1, nullptr));
    }
    lua_createtable(L, static_cast<int>(members->size()), 0);
    lua_Integer i = 0;
    for (const auto& m : *members) {
        lua_createtable(L, 0, 3);
        lua_pushstring(L, m.name.c_str());
        lua_setfield(L, -2, "name");
        lua_pushstring(L, m.kind.c_str());
        lua_setfield(L, -2, "kind");
        lua_pushstring(L, m.owner.c_str());
        lua_setfield(L, -2, "owner");
        // This pops the record and leaves the array on top for the next round. The index is raised
        // first, so the array starts at 1 as Lua expects.
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

// The prompt's evaluator, in Lua: a line is tried as an expression first, then as a statement; an
// incomplete statement asks for more lines. Results are printed; tables show their entries.
constexpr const char* kPrompt = R"lua(
local function show(value, depth)
    if type(value) ~= "table" or getmetatable(value) ~= nil then
        return type(value) == "string" and string.format("%q", value) or tostring(value)
    end
    if depth > 1 then
        return tostring(value)
    end
    local keys = {}
    for k in pairs(value) do
        keys[#keys + 1] = k
    end
    table.sort(keys, function(a, b)
        if type(a) == type(b) and (type(a) == "number" or type(a) == "string") then
            return a < b
        end
        return type(a) < type(b)
    end)
    local parts, sequence = {}, #value
    for _, k in ipairs(keys) do
        if #parts == 100 then
            parts[#parts + 1] = "..."
            break
        end
        local shown = show(value[k], depth + 1)
        if math.type(k) == "integer" and k >= 1 and k <= sequence then
            parts[#parts + 1] = shown
        elseif type(k) == "string" and k:match("^[%a_][%w_]*$") then
            parts[#parts + 1] = k .. " = " .. shown
        else
            parts[#parts + 1] = "[" .. show(k, depth + 1) .. "] = " .. shown
        end
    end
    if depth == 0 and sequence > 0 and sequence == #keys and type(value[1]) == "table" then
        return table.concat(parts, "\n")
    end
    return "{" .. table.concat(parts, ", ") .. "}"
end

return function(source)
    local chunk, err = load("return " .. source, "=stdin", "t")
    if not chunk then
        chunk, err = load(source, "=stdin", "t")
    end
    if not chunk then
        if err:sub(-5) == "<eof>" then
            return false
        end
        io.stderr:write(err, "\n")
        return true
    end
    local results = table.pack(xpcall(chunk, debug.traceback))
    if not results[1] then
        -- The frames below the typed chunk are the prompt's own.
        local message = tostring(results[2]):gsub("\n%s*%[C%]: in function 'xpcall'.*$", "")
        io.stderr:write(message, "\n")
        return true
    end
    local shown = {}
    for i = 2, results.n do
        shown[#shown + 1] = show(results[i], 0)
    end
    if #shown > 0 then
        print(table.concat(shown, "\t"))
    end
    return true
end
)lua";

// One run of the script command, from the clock to the final status. The constructor picks the
// clock and starts counting logged errors; Run does the rest and drops the player at its end, so a
// Session can be run only once.
class Session {
public:
    explicit Session(const ScriptOptions& options) : _options(options) {
        // The prompt waits for a person and --realtime for real time to pass, so both need the
        // real clock. Otherwise time moves only when it is advanced by hand, and what a script
        // sees of it does not depend on the machine's speed.
        if (options.realtime || options.interactive) {
            _clock = std::make_shared<engine::RealClock>();
        } else {
            _manual = std::make_shared<engine::ManualClock>();
            _clock = _manual;
        }
        _player = std::make_unique<engine::Player>(_clock);
        _errors = std::make_shared<ErrorCounter>();
        engine::Debug::AddSink(_errors);
    }

    // Takes the counter out of the log again, so that it does not go on receiving lines after the
    // session has ended.
    ~Session() { engine::Debug::RemoveSink(_errors); }

    // Runs the script, then the frames, then the prompt. An exception skips what is left of these
    // but not the teardown below. A time-out sets status 1 and still lets the prompt open.
    int Run(const std::string& source, const std::string& chunkName, const std::string& scriptDir) {
        int status = 0;
        {
            // The inner block sets the order of destruction: the environment has to outlive
            // Shutdown, whose teardown may call scripts, but it goes before the player is reset.
            engine::script::LuaEnv env;
            // The hook refers to the local `env`, so it has to be removed before this block ends.
            const int tick = _player->AddHook(engine::FramePhase::FrameEnd, [&env] { env.Tick(); });
            try {
                Prepare(env, chunkName, scriptDir);
                // The source is empty with -i alone, and then only the frames and the prompt run.
                if (!source.empty()) {
                    env.DoString(source, chunkName);
                }
                if (!RunFrames()) {
                    status = 1;
                }
                if (_options.interactive && !_player->QuitRequested()) {
                    RunPrompt(env);
                }
            } catch (const std::exception& e) {
                // The script's buffered output is written first, so that it appears before the
                // error message when both go to the same place.
                std::fflush(stdout);
                std::fprintf(stderr, "%s\n", e.what());
                status = 1;
            }
            std::fflush(stdout);
            // This has to come before the teardown, since it asks the player for its running
            // routines.
            ReportUnfinished();
            _player->RemoveHook(tick);
            // Scene objects go first: their teardown may still call into the scripts.
            _player->Shutdown();
        }
        _player.reset();
        // Looked at only after the teardown, so errors logged during Shutdown count as well.
        // Without --strict, logged errors leave the status as it is.
        if (_options.strict && _errors->errors > 0) {
            std::fprintf(stderr, "%s: %zu error%s logged (--strict)\n", kProgram, _errors->errors,
                         _errors->errors == 1 ? "" : "s");
            status = 1;
        }
        return status;
    }

private:
    // Sets up what the script can see before its first line runs. The script's folder goes in
    // front of the existing package.path, so its modules are found before those of the same name
    // in the older entries, which stay reachable.
    void Prepare(engine::script::LuaEnv& env, const std::string& chunkName, const std::string& scriptDir) {
        engine::script::InstallAllBindings(env);
        // require finds modules beside the script; `arg` holds the script's name and arguments.
        auto package = env.Globals().Get<engine::script::LuaRef>("package");
        package.Set("path",
                    scriptDir + "/?.lua;" + scriptDir + "/?/init.lua;" + package.Get<std::string>("path"));
        // The layout is that of the standalone Lua interpreter: for `a.lua x y`, arg[0] is
        // "a.lua", arg[1] is "x" and arg[2] is "y". With -e, arg[0] is "(command line)", and with
        // `-` it is "stdin".
        auto arg = env.NewTable();
        arg.Set(0, chunkName);
        for (std::size_t i = 0; i < _options.args.size(); ++i) {
            arg.Set(static_cast<int64_t>(i + 1), _options.args[i]);
        }
        env.Globals().Set("arg", arg);
        lua_State* L = env.State();
        lua_pushlightuserdata(L, &env);
        lua_pushcclosure(L, &LuaMembers, 1);
        lua_setglobal(L, "members");

        auto runner = engine::SceneObject::Create("ScriptRunner", _player->SurvivingScene());
        runner->AddComponent<FrameFunction>()->env = &env;
    }

    // Runs the frames asked for; false when the real-time frames reached their time-out.
    bool RunFrames() {
        // The script's main part may already have asked to quit; then no frame runs, and that is
        // not a failure.
        if (_player->QuitRequested()) {
            return true;
        }
        if (!_options.realtime) {
            for (int i = 0; i < _options.frames && !_player->QuitRequested(); ++i) {
                _manual->Advance(kManualFrame);
                _player->Step();
            }
            return true;
        }
        // Time counts from here, so what the script's main part took is not charged to --timeout.
        const double start = _clock->Now();
        double next = start;
        int64_t frames = 0;
        while (!_player->QuitRequested()) {
            // Both limits are checked before a step, so `--frames 3` runs exactly three. The frame
            // limit comes first: a run that reaches both at once ends as a success. A value of 0
            // switches either limit off.
            if (_options.frames > 0 && frames >= _options.frames) {
                return true;
            }
            // The check falls between frames, so a frame that is under way is not cut short.
            if (_options.timeout > 0 && _clock->Now() - start >= _options.timeout) {
                std::fflush(stdout);
                std::fprintf(stderr, "%s: time-out after %g s: the script did not quit\n", kProgram,
                             _options.timeout);
                return false;
            }
            _player->Step();
            ++frames;
            Pace(next);
        }
        return true;
    }

    // Waits for the next frame's time at the target frame rate.
    void Pace(double& next) {
        const double now = _clock->Now();
        const int fps = engine::Application::TargetFrameRate();
        // Without a target rate there is no waiting, and `next` stays as it was.
        if (fps <= 0) {
            return;
        }
        // Counting on from the last due time and not from `now` keeps small delays from adding up.
        // At 30 frames per second a due time of 10.000 becomes 10.033, and a frame finished at
        // 10.020 waits 13 ms. One finished at 10.500 is more than 0.25 s late, so the schedule
        // restarts there.
        next += 1.0 / fps;
        // After a long stall start pacing afresh rather than running frames back to back.
        if (next < now - 0.25) {
            next = now;
        }
        _clock->WaitUntil(next);
    }

    // The interactive prompt: real-time frames run while it waits for a line.
    void RunPrompt(engine::script::LuaEnv& env) {
        // The chunk in kPrompt returns its evaluating function. That function answers false only
        // when the statement is incomplete; after a syntax or runtime error it prints the message
        // itself and answers true.
        auto evaluate = env.DoString(kPrompt, "=prompt").at(0).Copy();
        const bool terminal = isatty(STDIN_FILENO) != 0;
        std::string pending;  // lines of a statement that is not complete yet
        std::string buffer;   // bytes read and not yet taken as lines
        auto prompt = [&] {
            if (terminal) {
                std::fputs(pending.empty() ? "> " : ">> ", stdout);
                std::fflush(stdout);
            }
        };
        prompt();
        bool open = true;
        double next = _clock->Now();
        while (!_player->QuitRequested()) {
            std::size_t newline;
            // One read may bring several lines or only part of one. Full lines are taken here, and
            // an unfinished rest stays in `buffer` until more bytes arrive.
            while ((newline = buffer.find('\n')) != std::string::npos) {
                pending += buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                // Stays true when the call throws, so that the failed input is dropped and not
                // kept waiting for more lines.
                bool complete = true;
                try {
                    complete = evaluate.Call<bool>(pending);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                }
                std::fflush(stdout);
                if (complete) {
                    pending.clear();
                } else {
                    // Puts back the line feed that was removed with the line. After `for i = 1, 2
                    // do` the text is kept, and `print(i) end` then completes it as a second line.
                    pending += "\n";
                }
                // The line just run may have asked to quit; lines that are still in the buffer are
                // then not run.
                if (_player->QuitRequested()) {
                    return;
                }
                prompt();
            }
            if (!open) {
                if (!pending.empty() || !buffer.empty()) {
                    // The last line had no line feed, or a statement was left incomplete.
                    buffer += "\n";
                    continue;
                }
                // After end of input from the keyboard the cursor still stands behind the prompt;
                // this moves the shell to a fresh line.
                if (terminal) {
                    std::fputs("\n", stdout);
                }
                return;
            }
            // Wait for input until the next frame is due, then run the frame.
            const int fps = engine::Application::TargetFrameRate();
            // Kept at 0 or above, because poll takes a negative time-out as a wait without end and
            // the frames would stop. With no target rate it only looks for input and does not
            // wait.
            const double wait = fps > 0 ? std::max(0.0, next - _clock->Now()) : 0.0;
            pollfd in{STDIN_FILENO, POLLIN, 0};
            // A result of 0 is the time-out and −1 an error, such as an interrupting signal;
            // either way the frame below runs.
            if (::poll(&in, 1, static_cast<int>(wait * 1000.0)) > 0) {
                char chunk[4096];
                const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
                // read gives 0 at the end of input, and an error is treated in the same way. What
                // was read before stays in the buffer.
                if (n > 0) {
                    buffer.append(chunk, static_cast<std::size_t>(n));
                } else {
                    open = false;
                }
                // Goes back to take the new lines before another frame is run.
                continue;
            }
            _player->Step();
            Pace(next);
        }
    }

    void ReportUnfinished() {
        // Only a warning: work that is still running does not change the exit status.
        const int requests = engine::WebLoader::Instance().ActiveCount();
        const int routines = _player->RunningRoutineCount();
        if (requests == 0 && routines == 0) {
            return;
        }
        std::fprintf(stderr, "%s: warning: still running at exit: %d web request%s, %d routine%s\n", kProgram,
                     requests, requests == 1 ? "" : "s", routines, routines == 1 ? "" : "s");
    }

    // A reference and not a copy, so the options have to outlive the session. They do in
    // ScriptRunner::Run, where the session is a temporary and the options are a member.
    const ScriptOptions& _options;
    std::shared_ptr<engine::Clock> _clock;
    std::shared_ptr<engine::ManualClock> _manual;
    std::unique_ptr<engine::Player> _player;
    std::shared_ptr<ErrorCounter> _errors;
};

}  // namespace

ScriptRunner::ScriptRunner(ScriptOptions options) : _options(std::move(options)) {}

// Settles the source, the chunk's name and the folder for `require`, then hands them to a Session.
// ParseClientOptions sets a file only when there is no -e code, so a file does not replace code
// given there.
int ScriptRunner::Run() {
    std::string source = _options.code;
    std::string chunkName = "(command line)";
    std::string scriptDir = ".";
    if (_options.file == "-") {
        // Standard input is read to its end before anything runs.
        source.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        chunkName = "stdin";
    } else if (!_options.file.empty()) {
        auto text = engine::files::ReadAll(_options.file);
        // Returns before a Session exists, so no player is started for a file that cannot be read.
        if (!text) {
            std::fprintf(stderr, "%s: cannot read %s\n", kProgram, _options.file.c_str());
            return 1;
        }
        source = std::move(*text);
        chunkName = _options.file;
        scriptDir = std::filesystem::path(_options.file).parent_path().string();
        // A bare name such as `a.lua` has an empty parent path. Without the "." the search pattern
        // would become `/?.lua` and look in the root folder of the file system.
        if (scriptDir.empty()) {
            scriptDir = ".";
        }
    }
    return Session(_options).Run(source, chunkName, scriptDir);
}
