// The tree's style rules as a clang plugin, checked while the sanitized build compiles each unit,
// so that the sources are parsed once for both: private and protected data members are named
// m_…, and the body of every if, else, for, while and do is a braced block. A finding is an
// error of the compile that made it. Only files of the tree count: its module folders below the
// top folder given as the plugin's argument, not the build folder under it.

#include <clang/AST/ASTConsumer.h>
#include <clang/AST/RecursiveASTVisitor.h>
#include <clang/Basic/SourceManager.h>
#include <clang/Frontend/CompilerInstance.h>
#include <clang/Frontend/FrontendPluginRegistry.h>

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/SmallString.h>
#include <llvm/Support/FileSystem.h>
#include <llvm/Support/Regex.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class StyleVisitor : public clang::RecursiveASTVisitor<StyleVisitor> {
public:
    StyleVisitor(clang::ASTContext& context, std::string top)
        : m_context(context)
        , m_sources(context.getSourceManager())
        , m_top(std::move(top) + "/")
        , m_moduleFolders(
              "/(app|asset-io|bench|engine|export|fuzz|Packages|platform|telemetry|tools)/")
    {
        auto& diagnostics = context.getDiagnostics();
        m_memberName = diagnostics.getCustomDiagID(clang::DiagnosticsEngine::Error,
                                                   "%0 data member '%1' is not named m_%1");
        m_unbraced = diagnostics.getCustomDiagID(clang::DiagnosticsEngine::Error,
                                                 "the body of this %0 is not inside braces");
    }

    // Declarations of files outside the tree (system and library headers) are passed over
    // whole, which also keeps the walk short.
    bool TraverseDecl(clang::Decl* declaration)
    {
        if (declaration != nullptr && !clang::isa<clang::TranslationUnitDecl>(declaration) &&
            !isOurs(declaration->getLocation())) {
            return true;
        }
        return RecursiveASTVisitor::TraverseDecl(declaration);
    }

    bool VisitFieldDecl(clang::FieldDecl* field)
    {
        const clang::AccessSpecifier access = field->getAccess();
        if (access != clang::AS_private && access != clang::AS_protected) {
            return true;
        }
        if (field->isImplicit() || field->getParent()->isLambda() || !field->getIdentifier() ||
            field->getLocation().isMacroID()) {
            return true;
        }
        const llvm::StringRef name = field->getName();
        if (!name.startswith("m_")) {
            m_context.getDiagnostics().Report(field->getLocation(), m_memberName)
                << (access == clang::AS_private ? "private" : "protected") << name;
        }
        return true;
    }

    bool VisitIfStmt(clang::IfStmt* statement)
    {
        requireBraces(statement->getThen(), statement->getIfLoc(), "if");
        const clang::Stmt* otherwise = statement->getElse();
        if (otherwise != nullptr && !clang::isa<clang::IfStmt>(otherwise)) {
            requireBraces(otherwise, statement->getElseLoc(), "else");
        }
        return true;
    }
    bool VisitForStmt(clang::ForStmt* statement)
    {
        requireBraces(statement->getBody(), statement->getForLoc(), "for");
        return true;
    }
    bool VisitCXXForRangeStmt(clang::CXXForRangeStmt* statement)
    {
        requireBraces(statement->getBody(), statement->getForLoc(), "for");
        return true;
    }
    bool VisitWhileStmt(clang::WhileStmt* statement)
    {
        requireBraces(statement->getBody(), statement->getWhileLoc(), "while");
        return true;
    }
    bool VisitDoStmt(clang::DoStmt* statement)
    {
        requireBraces(statement->getBody(), statement->getDoLoc(), "do");
        return true;
    }

private:
    void requireBraces(const clang::Stmt* body, clang::SourceLocation keyword, const char* what)
    {
        // `[[likely]] { … }` is a braced body with an attribute.
        while (const auto* attributed = clang::dyn_cast_or_null<clang::AttributedStmt>(body)) {
            body = attributed->getSubStmt();
        }
        if (body == nullptr || clang::isa<clang::CompoundStmt>(body) || keyword.isMacroID() ||
            body->getBeginLoc().isMacroID() || !isOurs(keyword)) {
            return;
        }
        m_context.getDiagnostics().Report(body->getBeginLoc(), m_unbraced) << what;
    }

    bool isOurs(clang::SourceLocation location)
    {
        if (location.isInvalid()) {
            return false;
        }
        const clang::FileID file = m_sources.getFileID(m_sources.getExpansionLoc(location));
        const auto known = m_isOursByFile.find(file);
        if (known != m_isOursByFile.end()) {
            return known->second;
        }
        bool ours = false;
        if (const clang::FileEntry* entry = m_sources.getFileEntryForID(file)) {
            const llvm::StringRef path = entry->tryGetRealPathName();
            ours = path.startswith(m_top) && !path.substr(m_top.size()).startswith("build/") &&
                   m_moduleFolders.match(path.substr(m_top.size() - 1));
        }
        m_isOursByFile[file] = ours;
        return ours;
    }

    clang::ASTContext& m_context;
    clang::SourceManager& m_sources;
    std::string m_top;
    llvm::Regex m_moduleFolders;
    llvm::DenseMap<clang::FileID, bool> m_isOursByFile;
    unsigned m_memberName = 0;
    unsigned m_unbraced = 0;
};

class StyleConsumer : public clang::ASTConsumer {
public:
    explicit StyleConsumer(std::string top)
        : m_top(std::move(top))
    {
    }

    void HandleTranslationUnit(clang::ASTContext& context) override
    {
        StyleVisitor(context, m_top).TraverseDecl(context.getTranslationUnitDecl());
    }

private:
    std::string m_top;
};

class StyleAction : public clang::PluginASTAction {
protected:
    std::unique_ptr<clang::ASTConsumer> CreateASTConsumer(clang::CompilerInstance&,
                                                          llvm::StringRef) override
    {
        return std::make_unique<StyleConsumer>(m_top);
    }

    bool ParseArgs(const clang::CompilerInstance& compiler,
                   const std::vector<std::string>& arguments) override
    {
        if (arguments.size() != 1 || arguments[0].empty()) {
            auto& diagnostics = compiler.getDiagnostics();
            diagnostics.Report(diagnostics.getCustomDiagID(
                clang::DiagnosticsEngine::Error,
                "the style checks take one argument: the tree's top folder"));
            return false;
        }
        // The compiler cache may hand the folder on relative to the compile's own folder.
        llvm::SmallString<256> top;
        if (llvm::sys::fs::real_path(arguments[0], top)) {
            auto& diagnostics = compiler.getDiagnostics();
            diagnostics.Report(diagnostics.getCustomDiagID(
                clang::DiagnosticsEngine::Error, "the style checks' top folder %0 does not exist"))
                << arguments[0];
            return false;
        }
        m_top = top.str().str();
        return true;
    }

    // The compile goes on as usual; the checks run on its syntax tree.
    ActionType getActionType() override { return AddAfterMainAction; }

private:
    std::string m_top;
};

} // namespace

static clang::FrontendPluginRegistry::Add<StyleAction>
    registration("vollary-style", "private members named m_…, braced bodies");
