// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/executor.h"

#include <cmath>
#include <limits>

#include "util/numberformat.h"

namespace dolab::program {
namespace {

// Longest single sleep of a run. A stop request therefore waits at most this long to be noticed,
// and it is also the pause that ends each loop pass. For example, a DELAY of 120 ms sleeps 50, 50,
// then 20.
constexpr int kSliceMs = 50;

// Shared by every coroutine of one run through a pointer to const. A suspended nested task thus
// keeps the maps and callbacks alive, while the maps themselves stay writable through their
// pointers.
struct RunContext {
    std::shared_ptr<ValueMap> sensors;
    std::shared_ptr<ValueMap> variables;
    SendFn send;
    LogFn log;
    StopFn shouldStop;
    Clock* clock;

    double eval(const TokenList& tokens) const {
        return evalExpression(tokens, *sensors, *variables, log);
    }
};
using Context = std::shared_ptr<const RunContext>;

// Declared ahead because runWhile, runFor and runCommand recurse into it.
QCoro::Task<bool> runList(CommandList commands, Context ctx);

// Stop is asked before each slice, so a stop ends the wait within one slice. A zero or negative
// delay returns without sleeping.
QCoro::Task<void> runDelay(qint64 delayMs, Context ctx) {
    for (qint64 r = delayMs; r > 0; r -= kSliceMs) {
        if (ctx->shouldStop()) co_return;
        co_await ctx->clock->sleepFor(int(std::min<qint64>(r, kSliceMs)));
    }
}

// The conditions are evaluated afresh on every pass. The closing pause yields to the event loop
// even when the body has no DELAY.
QCoro::Task<void> runWhile(CommandPtr cmd, Context ctx) {
    for (;;) {
        if (ctx->shouldStop()) co_return;
        if (!evalConditions(cmd->conditions, cmd->betweenOps, *ctx->sensors, *ctx->variables,
                            ctx->log))
            co_return;
        CommandList body = cmd->thenActions;  // named: GCC mishandles temporaries in co_await
        if (co_await runList(std::move(body), ctx)) co_return;  // BREAK ends the loop only
        if (ctx->shouldStop()) co_return;
        co_await ctx->clock->sleepFor(kSliceMs);
    }
}

// The loop variable's earlier value is saved and put back afterwards, or the variable is removed
// if it had none. Example: init 0, condition var < 3, step 1 runs the body with 0, 1 and 2, then
// stops at 3 and restores. An unknown comparator is logged and ends the loop.
QCoro::Task<void> runFor(CommandPtr cmd, Context ctx) {
    ValueMap& vars = *ctx->variables;
    const QString var = cmd->loopVar;  // the name the loop started with is the one it restores
    const std::optional<double> before = vars.value(var);
    vars.set(var, ctx->eval(cmd->initTokens));
    for (;;) {
        if (ctx->shouldStop()) break;
        const double a = ctx->eval(cmd->condLeftTokens);
        const double b = ctx->eval(cmd->condRightTokens);
        const QString comparator = cmd->condComparator;
        const std::optional<bool> holds = compareValues(a, comparator, b);
        if (!holds) {
            ctx->log(QString::fromUtf8("Comparator không hợp lệ: ") + comparator);
            break;
        }
        if (!*holds) break;
        CommandList body = cmd->thenActions;
        if (co_await runList(std::move(body), ctx)) break;
        if (ctx->shouldStop()) break;
        // The step is evaluated after each pass, so the body can change it through the values it
        // reads.
        const double step = ctx->eval(cmd->stepTokens);
        // Read again because the body may have changed or removed the variable; a removed one
        // counts on from 0.
        vars.set(var, vars.value(var).value_or(0.0) + step);
        co_await ctx->clock->sleepFor(kSliceMs);
    }
    if (before) {
        vars.set(var, *before);
    } else {
        vars.remove(var);
    }
}

// True when the command was a BREAK or met one in a nested IF.
QCoro::Task<bool> runCommand(CommandPtr cmd, Context ctx) {
    // Only a BREAK yields true. IF passes it up to its caller; WHILE and FOR absorb it.
    switch (cmd->type) {
        case CommandType::breakCmd:
            co_return true;
        case CommandType::setCmd: {
            const double v = ctx->eval(cmd->expressionTokens);
            // A target the variable map finds is stored locally. Any other target goes to `send`,
            // which may throw to fail the command.
            const qsizetype i = ctx->variables->indexOf(cmd->target);
            if (i >= 0) {
                ctx->variables->setAt(i, v);
            } else {
                ctx->send(kSendSet, cmd->target, v);
            }
            co_return false;
        }
        case CommandType::setServoCmd:
            ctx->send(kSendServo, cmd->target, ctx->eval(cmd->servoTokens));
            co_return false;
        case CommandType::delayCmd:
            co_await runDelay(cmd->delayMs, ctx);
            co_return false;
        case CommandType::ifCmd: {
            const bool holds = evalConditions(cmd->conditions, cmd->betweenOps, *ctx->sensors,
                                              *ctx->variables, ctx->log);
            CommandList branch = holds ? cmd->thenActions : cmd->elseActions;
            // Returning the branch's result lets a BREAK inside an IF end the enclosing loop.
            co_return co_await runList(std::move(branch), ctx);
        }
        case CommandType::whileCmd:
            co_await runWhile(cmd, ctx);
            co_return false;
        case CommandType::forCmd:
            co_await runFor(cmd, ctx);
            co_return false;
    }
    co_return false;
}

// An exception from a command is logged here and ends only this list, returning false so it is not
// taken for a BREAK. The caller's list goes on with its next command.
QCoro::Task<bool> runList(CommandList commands, Context ctx) {
    for (const CommandPtr& cmd : commands) {
        if (ctx->shouldStop()) co_return false;
        std::optional<QString> error;
        bool broke = false;
        try {
            broke = co_await runCommand(cmd, ctx);
        } catch (const ProgramError& e) {
            error = e.description();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (error) {
            ctx->log(QString::fromUtf8("Lỗi khi chạy lệnh ") + commandTypeText(cmd->type) +
                     QStringLiteral(": ") + *error);
            co_return false;
        }
        if (broke) co_return true;
    }
    co_return false;
}

}  // namespace

QCoro::Task<bool> executeCommands(CommandList commands, std::shared_ptr<ValueMap> sensorValues,
                                  std::shared_ptr<ValueMap> variables, SendFn send, LogFn log,
                                  StopFn shouldStop, Clock* clock) {
    // A null clock falls back to the system clock.
    Context ctx = std::make_shared<RunContext>(
        RunContext{std::move(sensorValues), std::move(variables), std::move(send), std::move(log),
                   std::move(shouldStop), clock ? clock : &Clock::system()});
    const bool broke = co_await runList(std::move(commands), std::move(ctx));
    co_return broke;
}

// Examples: 25.9 gives 25 and -2.5 gives -2.
qint64 truncateForSend(double value) {
    if (!std::isfinite(value))
        throw ProgramError(QString::fromUtf8("giá trị ") + formatShortest(value) +
                           QString::fromUtf8(" không chuyển được thành số nguyên"));
    // 2^63 is exact in a double. Values at or above it clamp to the maximum and values below -2^63
    // clamp to the minimum, while -2^63 itself truncates exactly.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<qint64>::max();
    if (value < -kLimit) return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

}  // namespace dolab::program
