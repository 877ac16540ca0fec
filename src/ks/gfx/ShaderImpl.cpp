#include "ks/gfx/ShaderImpl.h"

#include <mutex>
#include <new>

#include "ks/memory/Allocation.h"
#include "nvn/CommandBuffer.h"

namespace ks::gfx {

ShaderImpl::ShaderImpl(const ShaderCreateInfo& info) : variantKey(info.variantKey) {}

void ShaderImpl::operator delete(void* p) {
    ks::memory::free(p);
}

bool ShaderImpl::construct(const ShaderCreateInfo& info, u8 stage) {
    std::string why;
    if (!file.parse(info.data, info.size, &why)) {
        if (info.error != nullptr) *info.error = why;
        return false;
    }
    if (file.getStage() != stage) {
        if (info.error != nullptr)
            *info.error = "a program of stage " + std::to_string(file.getStage()) + " in a group of stage " +
                          std::to_string(stage);
        return false;
    }
    if (!create(file, info.pool)) {
        if (info.error != nullptr) *info.error = "no room for its symbols";
        return false;
    }
    setDebugName(info.kind, info.variantKey);
    return true;
}

void VertexShaderImpl::bind(nvn::CommandBuffer& commands) {
    commands.bindProgram(&getProgram(), nvn::stageBit(nvn::ShaderStage::Vertex));
}

void GeometryShaderImpl::bind(nvn::CommandBuffer& commands) {
    commands.bindProgram(&getProgram(), nvn::stageBit(nvn::ShaderStage::Geometry));
}

void GeometryShaderImpl::unbind(nvn::CommandBuffer& commands) {
    commands.bindProgram(nullptr, nvn::stageBit(nvn::ShaderStage::Geometry));
}

void FragmentShaderImpl::bind(nvn::CommandBuffer& commands) {
    commands.bindProgram(&getProgram(), nvn::stageBit(nvn::ShaderStage::Fragment));
}

template <class T> ShaderImpl* makeShaderOfStage(const ShaderCreateInfo& info, u8 stage) {
    T* shader = info.pool != nullptr ? new (info.pool, 16u) T(info) : nullptr;
    if (shader == nullptr) {
        if (info.error != nullptr) *info.error = "no room for the shader";
        return nullptr;
    }
    if (!shader->construct(info, stage)) {
        // Back to the pool it came from, as the class's delete would.
        shader->~T();
        ks::memory::free(shader);
        return nullptr;
    }
    return shader;
}

namespace {

std::mutex factoryLock;
ShaderFactory* factoryHead = nullptr;

template <u32 Stage> bool acceptStage(const ShaderCreateInfo& info) {
    return info.stage == Stage && info.reserved == 0 && info.data != nullptr;
}

ShaderFactory vertexFactory{nullptr, acceptStage<ShaderProgramFile::Vertex>, [](const ShaderCreateInfo& info) {
                                return makeShaderOfStage<VertexShaderImpl>(info, ShaderProgramFile::Vertex);
                            }};
ShaderFactory geometryFactory{nullptr, acceptStage<ShaderProgramFile::Geometry>, [](const ShaderCreateInfo& info) {
                                  return makeShaderOfStage<GeometryShaderImpl>(info, ShaderProgramFile::Geometry);
                              }};
ShaderFactory fragmentFactory{nullptr, acceptStage<ShaderProgramFile::Fragment>, [](const ShaderCreateInfo& info) {
                                  return makeShaderOfStage<FragmentShaderImpl>(info, ShaderProgramFile::Fragment);
                              }};

} // namespace

void registerShaderFactory(ShaderFactory* factory) {
    if (factory == nullptr) return;
    std::lock_guard<std::mutex> hold(factoryLock);
    ShaderFactory** tail = &factoryHead;
    for (; *tail != nullptr; tail = &(*tail)->next)
        if (*tail == factory) return;
    factory->next = nullptr;
    *tail = factory;
}

const ShaderFactory* getShaderFactories() {
    std::lock_guard<std::mutex> hold(factoryLock);
    return factoryHead;
}

void registerBuiltinShaderFactories() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerShaderFactory(&vertexFactory);
        registerShaderFactory(&geometryFactory);
        registerShaderFactory(&fragmentFactory);
    });
}

ShaderImpl* createShader(const ShaderCreateInfo& info) {
    ShaderImpl* (*create)(const ShaderCreateInfo&) = nullptr;
    {
        std::lock_guard<std::mutex> hold(factoryLock);
        for (const ShaderFactory* f = factoryHead; f != nullptr && create == nullptr; f = f->next)
            if (f->accept(info)) create = f->create;
    }
    if (create != nullptr) return create(info);
    if (info.error != nullptr) *info.error = "no shader factory takes a program of stage " + std::to_string(info.stage);
    return nullptr;
}

} // namespace ks::gfx
